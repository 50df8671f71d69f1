/*
 * Builds one constant table of the window layer's functions, positionally in PtHostServices field
 * order, and hands out its address.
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
    ptPressLeft,
    ptSaveWindowPng,
};

}  // namespace

const PtHostServices* ptHostServices() { return &kTable; }
