// A movie-export component's hand-over beside an ordinary file job (see handover_bench.h), with
// 44.1 kHz sound served by zentrel-qtexport-peer to "zentrel qtexp".
#include "bench/handover_bench.h"

int main()
{
    return bench::run_handover_bench({"qtexp_job", 44100, "zentrel-qtexport-peer",
                                      "--vide frames.bgra 640x480 BGRA --soun samples.s16le 44100 2 sowt "
                                      "--time-scale 30000 --frame-duration 1001",
                                      "qtexp", "'Quicktime Movie Export.mov'", "2 1 "});
}
