// The effect with its editor: what `main` builds.
#pragma once

#include "host/StepDelay.h"

class StepDelayEdit : public StepDelay {
public:
    explicit StepDelayEdit(HostCallback hostCallback);
    ~StepDelayEdit() override;
};
