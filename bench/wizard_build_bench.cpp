// The wizard's builders: 10,000 builds of each delivery from fixed answers, the time printed per
// build. Nothing beside it does the same work, so no ratio is printed.
#include "app/windows/wizard/winwiz_build.h"
#include "engine/wm/wm_tables.h"

#include <chrono>
#include <cstdio>

namespace {

struct delivery {
    const char* name;
    int16_t kind;  // wizard delivery
    int16_t web_method;
    int page_choice[2];  // one answer to set: page, choice (page 0: none)
};

}  // namespace

int main()
{
    wm_codec_table_init();
    wizard_build_facts facts;
    facts.present = facts.has_video = facts.has_audio = facts.stereo = true;
    facts.frame_rate = 29.97f;
    facts.width = 640;
    facts.height = 480;
    facts.sample_rate = 48000;
    facts.real_available = true;
    const delivery deliveries[] = {
        {"still", 4, 0, {23, 1}},          {"CD-ROM", 1, 0, {0, 0}},
        {"QuickTime web", 0, 0, {18, 1}}, {"RealMedia", 0, 1, {16, 2}},
        {"Windows Media", 0, 2, {27, 1}},
    };
    constexpr int builds = 10000;
    int failures = 0;
    for (const delivery& d : deliveries) {
        wizard_answers answers;
        wizard_answers_reset(&answers);
        answers.delivery = d.kind;
        answers.web_method = d.web_method;
        if (d.page_choice[0])
            answers.rows[d.page_choice[0]][d.page_choice[1]] = 1;
        settings_record setting;
        wizard_rates rates;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < builds; ++i) {
            wizard_build b{answers, facts, setting, rates, {}, 100, 50, 4, {}};
            wiz_build_unnamed(b, nullptr);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-14s %d builds %.3f s, %.1f us a build%s\n", d.name, builds, seconds, seconds / builds * 1e6,
                    seconds <= 1.0 ? "" : "  (over 1 s)");
        failures += seconds > 1.0;
    }
    return failures ? 1 : 0;
}
