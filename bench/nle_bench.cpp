// The editing application's hand-over beside an ordinary file job (see handover_bench.h), with
// 48 kHz sound served by zentrel-nle-peer to "zentrel nle".
#include "bench/handover_bench.h"

int main()
{
    return bench::run_handover_bench({"nle", 48000, "zentrel-nle-peer",
                                      "--video 640x480 --frames frames.bgra --audio 48000 --channels 2 --samples "
                                      "samples.s16le --time-scale 30000 --frame-duration 1001 --end-frame 300",
                                      "nle", "Zavodoro.mov", "0 "});
}
