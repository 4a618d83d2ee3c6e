// The Audio tab in the real program on a desktop (Xvfb with openbox, driven by xdotool as a
// person drives it): the sound chosen on the tab for a QuickTime, an AVI and a Windows Media
// setting reaches the encoded file, read back with ffprobe and matched sample by sample
// against ffmpeg's own decode of the source; the tab of each kind of setting, and of an
// MPEG-1 setting, looks as reviewed.
#include "app/desktop_script.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace TEST_FILE_NAMESPACE {

using namespace desktop_script;

namespace {

bool have_tools()
{
    return have_desktop_tools() && zt::have_program("dbus-run-session") && zt::have_program("gdbus") &&
           zt::have_program("ffmpeg") && zt::have_program("ffprobe") && zt::have_program("mediainfo");
}

// The settings window's tab column and pane, in grey levels; `tab_shot` compares it with the
// reviewed picture (or, while the pictures are made afresh, waits for it to settle).
constexpr const char* script_helpers = R"sh(
GOLDEN=$AUDIO_GOLDEN
tab_grab() { import -window root -crop 440x470+330+150 +repage -colorspace Gray "$1.png"; }
tab_like() { compare -metric AE -fuzz 12% "$2" "$1.png" null: 2>"$1.ae"; [ "$(cat "$1.ae")" -lt 1000 ] 2>/dev/null; }
tab_settled() { convert "$1.png" gray:- | md5sum > "$1.sum.new"; cmp -s "$1.sum" "$1.sum.new"; r=$?; mv "$1.sum.new" "$1.sum"; return $r; }
tab_shot() { g="$GOLDEN/$1.png"; end=$((SECONDS + 20)); rm -f "$1.sum"
  until tab_grab "$1" && if [ -z "$ZENTREL_UPDATE_GOLDEN" ] && [ -f "$g" ]; then tab_like "$1" "$g"; else tab_settled "$1"; fi
  do [ $SECONDS -ge $end ] && break; sleep 0.2; done; }
# A stock setting becomes the one the program starts with: a first run makes the stock
# settings, the chosen one is copied over "Untitled".
use_stock() { start; quit >/dev/null; [ -z "$1" ] || cp "home/Zentrel Settings/$1" "home/Zentrel Settings/Untitled"; }
# The program with the tone in its batch and the settings window on its Audio tab (the tab's
# place in the column depends on the tabs the setting has).
open_audio_tab() { start; until_true 'xdotool windowactivate --sync $wid 2>/dev/null'
  gdbus wait --session --timeout ${wait_limit:-300} ZentrelLib.Zentrel || echo 'no automation server'
  echo "$(call AddFile "'$PWD/tone.aif'") $(call SelectAll)"
  xdotool key ctrl+t; until_true 'grep -q "^command 40061" trace.txt' || echo 'no settings window'; sleep 0.5
  xdotool mousemove 400 $1 click 1; sleep 1; }
# A pop-up's entry: opened with a click, moved to with the arrow keys, chosen with Return.
choose() { xdotool mousemove $1 $2 click 1; sleep 0.7; [ -z "$3" ] || xdotool key --delay 80 $3; xdotool key Return; sleep 0.7; }
click() { xdotool mousemove $1 $2 click 1; sleep 0.7; }
# OK applies the setting to the batch's rows; the batch is encoded into out/.
encode() { click 716 588; mkdir -p out
  echo "$(call SetDefaultDestination "'$PWD/out'") $(call Start "''" 0)"
  until_true '[ "$(call IsIdle)" = "(1,)" ] && [ -n "$(ls out)" ]' || echo 'nothing encoded'; sleep 1; quit; }
)sh";

std::string run_tab_script(const zt::temp_dir& dir, const std::string& body)
{
    zt::run("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 -c:a pcm_s16be " +
            quoted((dir / "tone.aif").string()));
    return run_desktop(dir, "export ZENTREL_WIN_TRACE=$PWD/trace.txt AUDIO_GOLDEN=" +
                                quoted(zt::fixture("settings_tab_audio").string()) + "\n" + script_helpers + body);
}

std::string probe(const zt::fs::path& file, const std::string& entries)
{
    std::string out;
    zt::run("ffprobe -v error -select_streams a:0 -show_entries stream=" + entries + " -of compact=p=0:nk=0 " +
                quoted(file.string()),
            &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The first sound stream as mediainfo reads it: format, sample rate, channels, bit depth and
// bit rate.
std::string mediainfo_audio(const zt::fs::path& file)
{
    std::string out;
    zt::run("mediainfo '--Inform=Audio;%Format%|%SamplingRate%|%Channel(s)%|%BitDepth%|%BitRate%' " +
                quoted(file.string()),
            &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// What GStreamer's discoverer says of the file's first sound stream (its caps line).
std::string discovered_audio(const zt::fs::path& file)
{
    std::string out;
    zt::run("timeout 60 gst-discoverer-1.0 -v " + quoted(file.string()) + " 2>&1", &out);
    const size_t at = out.find("audio #1: ");
    return at == std::string::npos ? out : out.substr(at + 10, out.find('\n', at) - at - 10);
}

// The file's sound decoded by ffmpeg into one channel of 16-bit samples at `rate`.
std::vector<int16_t> decoded(const zt::fs::path& file, int32_t rate, const zt::fs::path& raw)
{
    zt::run("ffmpeg -v error -y -i " + quoted(file.string()) + " -ac 1 -ar " + std::to_string(rate) +
            " -f s16le -c:a pcm_s16le " + quoted(raw.string()));
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The signal-to-noise ratio of `got` against `reference` in dB, at the best of a few samples'
// delay and with the gain that fits best (the encoder's own resampler and ffmpeg's differ in
// their delay; the level is checked apart); the first and last tenth second are left out.
double match_db(const std::vector<int16_t>& reference, const std::vector<int16_t>& got, int32_t rate)
{
    const size_t edge = size_t(rate / 10);
    if (reference.size() < 4 * edge || got.size() < 4 * edge)
        return -1000;
    double best = -1000;
    for (int lag = -64; lag <= 64; ++lag) {
        double rr = 0, rg = 0, gg = 0;
        for (size_t i = edge; i + edge < reference.size(); ++i) {
            const int64_t j = int64_t(i) + lag;
            if (j < 0 || size_t(j) >= got.size())
                continue;
            rr += double(reference[i]) * reference[i];
            rg += double(reference[i]) * got[size_t(j)];
            gg += double(got[size_t(j)]) * got[size_t(j)];
        }
        if (rr <= 0 || gg <= 0)
            continue;
        const double gain = rg / rr;
        const double noise = gg - 2 * gain * rg + gain * gain * rr;
        best = std::max(best, 10 * std::log10(gain * gain * rr / std::max(noise, 1e-9)));
    }
    return best;
}

// The loudest sample of the file in dB of full scale, as ffmpeg's astats measures it.
double peak_db(const zt::fs::path& file)
{
    std::string out;
    zt::run("ffmpeg -v info -i " + quoted(file.string()) + " -af astats=measure_perchannel=none -f null - 2>&1", &out);
    const size_t at = out.find("Peak level dB:");
    return at == std::string::npos ? 1000 : std::atof(out.c_str() + at + 14);
}

zt::fs::path only_output(const zt::temp_dir& dir)
{
    if (!zt::fs::exists(dir / "out"))
        return {};
    for (const auto& entry : zt::fs::directory_iterator(dir / "out"))
        return entry.path();
    return {};
}

void expect_tab_as_reviewed(const zt::temp_dir& dir, const std::vector<std::string>& names, const std::string& out)
{
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        zt::fs::create_directories(zt::fixture("settings_tab_audio"));
        for (const std::string& name : names)
            zt::run("convert " + quoted((dir / (name + ".png")).string()) + " -depth 8 " +
                    quoted((zt::fixture("settings_tab_audio") / (name + ".png")).string()));
        return;
    }
    for (const std::string& name : names) {
        ASSERT_TRUE(zt::fs::exists(dir / (name + ".ae"))) << name << "\n" << out;
        const std::string differing = zt::read_text(dir / (name + ".ae"));
        EXPECT_LT(std::atoi(differing.c_str()), 1000)
            << name << " differs from the reviewed picture in " << differing << " pixels: " << (dir / (name + ".png"));
    }
}

// Normalising makes the loudest sample 90 % of full scale.
const double normalise_target_db = 20 * std::log10(0.9);

}  // namespace

// A QuickTime setting: IMA 4:1 chosen, 22.050 kHz from the rate list, mono, the volume
// normalised; OK, then the 44.1 kHz stereo tone encoded.
TEST(audio_tab_on_a_display, a_quicktime_setting_encodes_the_sound_chosen_on_the_tab)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg, mediainfo or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string out = run_tab_script(dir, R"sh(
use_stock ""
open_audio_tab 237
choose 570 198
choose 555 246 Down
click 448 340
click 435 363
choose 495 387 Down
tab_shot quicktime
encode
)sh");
    EXPECT_EQ(out, "() ()\n() ()\nexit=0\n") << logs(dir);
    expect_tab_as_reviewed(dir, {"quicktime"}, out);
    const zt::fs::path file = only_output(dir);
    ASSERT_FALSE(file.empty()) << out << logs(dir);
    EXPECT_EQ(probe(file, "codec_name,sample_rate,channels"), "codec_name=adpcm_ima_qt|sample_rate=22050|channels=1");
    const double peak = peak_db(file);
    EXPECT_NEAR(peak, normalise_target_db, 0.5);
    const double snr = match_db(decoded(dir / "tone.aif", 22050, dir / "ref.raw"), decoded(file, 22050, dir / "got.raw"), 22050);
    EXPECT_GT(snr, 20.0);
    // mediainfo gives no bit rate of its own for the compressed sound.
    EXPECT_EQ(mediainfo_audio(file).substr(0, 15), "ADPCM|22050|1||");
    std::cout << "quicktime: peak " << peak << " dB (target " << normalise_target_db << "), match " << snr << " dB\n";
}

// An AVI setting: PCM, 22.050 kHz, 8-bit, mono, normalised: unsigned 8-bit samples.
TEST(audio_tab_on_a_display, an_avi_setting_encodes_8_bit_pcm)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg, mediainfo or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string out = run_tab_script(dir, R"sh(
use_stock "AVI/AVI 2X CD-ROM"
open_audio_tab 237
choose 570 198
choose 555 246
click 448 295
click 448 389
click 435 412
choose 495 436 Down
tab_shot avi
encode
)sh");
    EXPECT_EQ(out, "() ()\n() ()\nexit=0\n") << logs(dir);
    expect_tab_as_reviewed(dir, {"avi"}, out);
    const zt::fs::path file = only_output(dir);
    ASSERT_FALSE(file.empty()) << out << logs(dir);
    EXPECT_EQ(probe(file, "codec_name,sample_rate,channels,bits_per_sample"),
              "codec_name=pcm_u8|sample_rate=22050|channels=1|bits_per_sample=8");
    const double peak = peak_db(file);
    EXPECT_NEAR(peak, normalise_target_db, 0.5);
    const double snr = match_db(decoded(dir / "tone.aif", 22050, dir / "ref.raw"), decoded(file, 22050, dir / "got.raw"), 22050);
    EXPECT_GT(snr, 30.0);
    EXPECT_EQ(mediainfo_audio(file), "PCM|22050|1|8|176400");
    if (zt::have_program("gst-discoverer-1.0")) {
        EXPECT_EQ(discovered_audio(file), "audio/x-raw, format=(string)U8, layout=(string)interleaved, channels=(int)1, "
                                          "rate=(int)22050");
    }
    std::cout << "avi: peak " << peak << " dB (target " << normalise_target_db << "), match " << snr << " dB\n";
}

// A Windows Media setting: the compressor pop-up holds the two Windows Media compressors; a
// bit rate chosen from its list is the encoded stream's. The tab of an MPEG-1 setting too.
TEST(audio_tab_on_a_display, a_windows_media_setting_encodes_the_chosen_bit_rate)
{
    if (!have_tools())
        GTEST_SKIP() << "Xvfb, openbox, xdotool, ImageMagick, D-Bus, ffmpeg, mediainfo or DejaVu Sans is missing";
    zt::temp_dir dir;
    const std::string out = run_tab_script(dir, R"sh(
use_stock "MPEG/MPEG-1 web (NTSC)"
open_audio_tab 237
tab_shot mpeg1
quit
use_stock "Windows Media - Download/Windows Media Audio - Download/WMA big download"
open_audio_tab 195
tab_shot windows_media
click 570 198; tab_shot codec_menu; xdotool key Escape; sleep 0.5
choose 490 294 Up
encode
)sh");
    EXPECT_EQ(out, "() ()\nexit=0\n() ()\n() ()\nexit=0\n") << logs(dir);
    expect_tab_as_reviewed(dir, {"mpeg1", "windows_media", "codec_menu"}, out);
    const zt::fs::path file = only_output(dir);
    ASSERT_FALSE(file.empty()) << out << logs(dir);
    EXPECT_EQ(probe(file, "codec_name,sample_rate,channels,bit_rate"),
              "codec_name=wmav2|sample_rate=44100|channels=2|bit_rate=96000");
    const double snr = match_db(decoded(dir / "tone.aif", 44100, dir / "ref.raw"), decoded(file, 44100, dir / "got.raw"), 44100);
    EXPECT_EQ(mediainfo_audio(file), "WMA|44100|2|16|96000");
    EXPECT_GT(snr, 20.0);
    std::cout << "windows media: match " << snr << " dB\n";
}

}  // namespace TEST_FILE_NAMESPACE
