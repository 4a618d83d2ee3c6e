// The task level between the generic task and the planar strip task; it adds nothing.
#pragma once

#include "framework/kx_task.h"

class base_task : public kx_task {
};
