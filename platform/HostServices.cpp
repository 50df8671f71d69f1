/*
 * Gathers the layer's functions into one constant table. Entries are matched to the fields of
 * `PtHostServices` by position, so both lists must change together, along with the version.
 */
#include "platform/HostServices.h"

namespace {

const PtHostServices kTable{
    sizeof(PtHostServices),
    kHostServicesVersion,
    ptCreateHostWindow,
    DestroyWindow,
    IsWindow,
    ChildWindowFromPoint,
    ptPaintWindow,
    ptSetPointer,
    ptQueuePointer,
    ptPointerOverran,
    ptPressLeft,
    ptClientToScreen,
    ptWindowPixel,
    ptSaveWindowPng,
    ptLiveGdiObjects,
    ptLiveDeviceContexts,
    ptLiveWindows,
    ptRegisteredClasses,
    ptResetServices,
};

}  // namespace

const PtHostServices* ptHostServices() { return &kTable; }
