#include "filters/performance_tap.h"

// An upstream failure passes before phase 3 starts: phase 2 runs on until the engine's next
// phase change.
void performance_tap::get_frame(space_frame& frame)
{
    if (phase)
        phase(2);
    upstream->get_frame(frame);
    if (phase)
        phase(3);
}
