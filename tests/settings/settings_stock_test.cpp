// The stock settings made on a first start.
#include <cstdlib>

#include "platform/toolbox/tb_types.h"
#include "settings/settings_stock.h"
#include "settings_storage_util.h"

namespace st {
namespace TEST_FILE_NAMESPACE {
namespace {

using stock_test = storage_test;

// Every folder and file a first start makes, written out from the catalogue's description.
const std::vector<std::string>& expected_listing()
{
    // Built once, on the first call, and shared afterwards. A category containing "/" is a folder
    // inside another one, so its parent has a row of its own as well.
    static const std::vector<std::string> listing = [] {
        const std::vector<std::pair<std::string, std::vector<std::string>>> categories = {
            {"QuickTime CD-ROM & Misc.", {"QT archival", "QT 2X CD-ROM, Cinepak", "QT 4X CD-ROM, Cinepak",
                                          "QT CD-ROM, Sorenson", "QT CD-ROM, Sorenson high-end", "QT Flatten only"}},
            {"QuickTime - Streaming", {"QT 28k Streaming (slides)", "QT 28k Streaming (voice)", "QT 56k Streaming",
                                       "QT ISDN Streaming", "QT broadband Streaming"}},
            {"QuickTime - Streaming/QuickTime Audio - Streaming",
             {"QT 28k Audio Stream (voice)", "QT 28k Audio Stream", "QT 56k Audio Stream", "QT ISDN Audio Stream",
              "QT broadband Audio Stream"}},
            {"QuickTime - Progressive", {"QT big progressive", "QT med progressive", "QT small progressive",
                                         "QT4-web movie 500K", "QT4-web movie 1MB", "QT4-web movie 5MB"}},
            {"QuickTime - Progressive/QuickTime Audio - Progressive",
             {"QT big progressive audio", "QT med progressive audio", "QT small progressive audio"}},
            {"Windows Media - Streaming",
             {"WMV 28k streaming", "WMV 28k streaming (voice)", "WMV 56k streaming", "WMV 56k streaming (voice)",
              "WMV ISDN streaming", "WMV broadband streaming", "WMV modem Intelligent Stream",
              "WMV b-band Intelligent Stream", "WMV gen Intelligent Stream"}},
            {"Windows Media - Streaming/Windows Media Audio - Streaming",
             {"WMA 28k streaming", "WMA 28k streaming (voice)", "WMA 56k streaming", "WMA ISDN streaming",
              "WMA broadband streaming"}},
            {"Windows Media - Download",
             {"WMV broadband download", "WMV big download", "WMV med download", "WMV small download"}},
            {"Windows Media - Download/Windows Media Audio - Download",
             {"WMA big download", "WMA med download", "WMA small download"}},
            {"AVI", {"AVI 2X CD-ROM", "AVI 4X CD-ROM"}},
            {"RealSystem - Streaming",
             {"Real 28k stream (voice)", "Real 28k stream", "Real 56k stream (voice)", "Real 56k stream",
              "Real ISDN stream", "Real broadband stream", "Real LAN stream", "Real modem SureStream",
              "Real broadband SureStream", "Real general SureStream"}},
            {"RealSystem - Streaming/RealAudio - Streaming",
             {"RealAudio 28k stream (voice)", "RealAudio 28k stream (music)", "RealAudio 56k stream (voice)",
              "RealAudio 56k stream (music)", "RealAudio ISDN stream", "RealAudio broadband stream",
              "RealAudio SureStream (voice)", "RealAudio SureStream (music)"}},
            {"RealSystem - Download", {"Real big download", "Real med download", "Real small download"}},
            {"RealSystem - Download/RealAudio - Download",
             {"RealAudio big download", "RealAudio med download", "RealAudio small download"}},
            {"DV", {"DV File (NTSC)", "DV File (PAL)"}},
            {"Audio", {"AIFF (11kHz mono, 8-bit)", "AIFF (22kHz mono, IMA)", "AIFF (44kHz stereo, IMA)",
                       "AIFF Redbook (44-16-stereo)", "WAV (11kHz 8-bit mono)", "WAV (22kHz 8-bit mono)",
                       "WAV (44kHz 8-bit stereo)", "WAV Redbook (44-16-stereo)"}},
            {"Images", {"BMP", "JPEG (high quality)", "JPEG (smaller)", "PICT", "QTIF", "PNG",
                        "Enhanced Still from movie"}},
            {"MP3", {"MP3 high-quality 256k VBR", "MP3 archival 256k", "MP3 streaming modem VBR", "MP3 standard 128k"}},
            {"MPEG", {"MPEG-1 Video CD (NTSC)", "MPEG-1 Video CD (PAL)", "MPEG-1 web (NTSC)", "MPEG-1 web (PAL)",
                      "MPEG-2 DVD (NTSC)", "MPEG-2 DVD (PAL)"}},
        };
        // "Untitled" lies directly in the settings folder and belongs to no category. It is the
        // one file beyond the 99 named in the table.
        std::vector<std::string> out{"Untitled"};
        for (const auto& [category, names] : categories) {
            // Folders are listed with a trailing "/", which keeps them apart from files: the DV
            // rows give "DV/", "DV/DV File (NTSC)" and "DV/DV File (PAL)".
            out.push_back(category + "/");
            for (const std::string& name : names)
                out.push_back(category + "/" + name);
        }
        // The table is grouped by category, but the comparison with listing() goes element by
        // element, so the order has to be the sorted one.
        std::sort(out.begin(), out.end());
        return out;
    }();
    return listing;
}

// Reads one setting file, named relative to the settings folder, into a fresh record. A parse
// failure is reported with the file's name but does not stop the test, and the record is returned
// regardless. The modified flag is handed back only to callers that pass a pointer.
settings_record loaded(const storage_test& t, const std::string& relative, bool* modified = nullptr)
{
    settings_record r;
    // The document is applied over these starting values, so a field it does not mention still
    // holds something known.
    set_curr_deflt(r);
    bool m = false;
    // The lambda returns the whole file as a temporary string, which lives until the full
    // expression ends, long enough for the parser to use its c_str(). A file that cannot be opened
    // gives empty text here rather than an error of its own.
    EXPECT_EQ(settings_from_document(r, m, [&] {
                  std::ifstream in(fs::path(t.home) / "Zentrel Settings" / relative, std::ios::binary);
                  std::stringstream s;
                  s << in.rdbuf();
                  return s.str();
              }().c_str()),
              0)
        << relative;
    if (modified)
        *modified = m;
    return r;
}

TEST_F(stock_test, a_first_start_makes_every_stock_setting_in_its_folder)
{
    use_prefs("");
    // Creates the files, so it has to run before anything below looks at the folder.
    settings_init();
    EXPECT_EQ(listing(), expected_listing());
    // Looks at the top level only. The table has 19 categories, 6 of them inside another one,
    // which leaves 13.
    int top_folders = 0;
    for (const auto& e : fs::directory_iterator(folder()))
        top_folders += e.is_directory() ? 1 : 0;
    EXPECT_EQ(top_folders, 13);
    // The count covers the catalogue only. "Untitled" is made as well but not counted, hence 99
    // here and 100 files further down.
    EXPECT_EQ(settings_stock_setting_count(), 99);
    EXPECT_STREQ(settings_current_name, "Untitled");

    // Every file is a well-formed document holding the committed section only.
    std::string command = "xmllint --noout";
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder())) {
        if (e.is_directory())
            continue;
        // Collects the paths into one xmllint command instead of starting the tool for each file.
        // The quotes are needed because the names contain spaces, parentheses and "&", which the
        // shell would otherwise interpret.
        command += " '" + e.path().string() + "'";
        ++files;
        // Starts as true, so the check below passes only if loaded() really wrote the flag. Inside
        // loaded() the flag starts as false, so false here means that reading the document did not
        // raise it.
        bool modified = true;
        loaded(*this, fs::relative(e.path(), folder()).string(), &modified);
        EXPECT_FALSE(modified) << e.path();
    }
    EXPECT_EQ(files, 100);
    // Zero means xmllint ran and could parse each file. The tool must be installed where the shell
    // finds it, or this check fails whatever the files hold.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(stock_test, stock_values_follow_their_recipes)
{
    use_prefs("");
    settings_init();
    // A file is read back from disk, so these checks cover both the recipe's values and their trip
    // through the document. The data rate is 50 * 1024 = 51200 and the peak 20 * 1024 = 20480.
    const settings_record big = loaded(*this, "QuickTime - Progressive/QT big progressive");
    EXPECT_EQ(big.video_encode_data_rate_bytes_per_second, 51200);
    EXPECT_EQ(big.video_encode_quicktime_data_rate_vbr_peak_bytes_per_second, 20480);
    EXPECT_EQ(big.video_encode_quicktime_codec_type, tb_fourcc("SVQ1"));

    // Rows that differ only in name hold the same values.
    for (const auto& [a, b] : {std::pair<const char*, const char*>{"Real 28k stream (voice)", "Real 28k stream"},
                               {"Real 56k stream (voice)", "Real 56k stream"}}) {
        // Compares the text of the two files, so a difference in any element counts, not just in
        // selected fields. It also means that the setting's own name must not appear in its
        // document.
        EXPECT_EQ(read(std::string("RealSystem - Streaming/") + a), read(std::string("RealSystem - Streaming/") + b));
    }

    const settings_record pal = loaded(*this, "DV/DV File (PAL)");
    EXPECT_EQ(pal.output_format, 6);
    EXPECT_EQ(pal.video_encode_ntsc_or_pal_format, 2);
    EXPECT_EQ(pal.video_encode_image_size_height, 576);
    EXPECT_EQ(pal.video_encode_mpeg_mpeg1_aspect_ratio, 11250);
    EXPECT_STREQ(pal.output_file_suffix_value, ".dv");

    const settings_record modem = loaded(*this, "RealSystem - Streaming/Real modem SureStream");
    // Stream n is option (5, 22 + n) for video and (8, 9 + n) for audio, so the eight streams use
    // items 23 to 30 and 10 to 17. Only the first four may be on in both groups; n = 4 checks (5,
    // 26) and (8, 13) as on, n = 5 checks (5, 27) and (8, 14) as off.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(modem.option_is_on(5, static_cast<uint8_t>(22 + n)), n <= 4) << n;
        EXPECT_EQ(modem.option_is_on(8, static_cast<uint8_t>(9 + n)), n <= 4) << n;
    }
    // Index 3 is the fourth stream, the last one switched on.
    EXPECT_EQ(modem.video_encode_real_surestream_bitrates[3], 38u);

    const settings_record gen = loaded(*this, "Windows Media - Streaming/WMV gen Intelligent Stream");
    // The streams in use need not begin with the first item: 33 is off while 34, 36 and 37 are on.
    EXPECT_FALSE(gen.option_is_on(5, 33));
    EXPECT_TRUE(gen.option_is_on(5, 34));
    EXPECT_TRUE(gen.option_is_on(5, 36));
    EXPECT_TRUE(gen.option_is_on(5, 37));

    const settings_record dvd = loaded(*this, "MPEG/MPEG-2 DVD (PAL)");
    EXPECT_EQ(dvd.output_format, 52);
    EXPECT_EQ(dvd.video_encode_frame_rate_value, 250000);
    EXPECT_EQ(dvd.video_encode_data_rate_bytes_per_second, 750000);
    EXPECT_FALSE(dvd.option_is_on(5, 39));

    // The category is a nested one, so the path has two folders before the file name.
    const settings_record wma = loaded(*this, "Windows Media - Streaming/Windows Media Audio - Streaming/WMA 28k streaming (voice)");
    EXPECT_EQ(wma.audio_encode_quicktime_codec, 0x36316E41u);
    EXPECT_FALSE(wma.option_is_on(2, 2));
    EXPECT_STREQ(wma.output_file_suffix_value, ".wma");
}

TEST_F(stock_test, the_windows_media_audio_format_is_looked_up_in_the_list)
{
    settings_record r;
    set_curr_deflt(r);
    settings_wma_formats_install(nullptr, 0);
    // With an empty list nothing can match. The call returns -1 and must leave the record alone:
    // the sample rate stays at 11025 instead of taking the requested 8000.
    EXPECT_EQ(settings_set_wma_audio_format(r, 6000, 8000, 1), -1);
    EXPECT_EQ(r.audio_encode_sample_rate_hz, 11025);
    const settings_wma_format formats[] = {{6000, 8000, 1}, {20000, 22050, 2}};
    settings_wma_formats_install(formats, 2);
    // All three values have to match one row. The list has 20000 at 22050 with 2 channels, so
    // asking for 1 channel fails even though the rates agree.
    EXPECT_EQ(settings_set_wma_audio_format(r, 20000, 22050, 1), -1);
    // On a match the row is carried into the record: 22050 becomes the sample rate, 20000 the data
    // rate, and 2 channels switch stereo on. Fatal on failure, since the checks below would only
    // repeat the same error.
    ASSERT_EQ(settings_set_wma_audio_format(r, 20000, 22050, 2), 0);
    EXPECT_EQ(r.audio_encode_sample_rate_hz, 22050);
    EXPECT_EQ(r.audio_encode_data_rate_bits_per_second, 20000);
    EXPECT_EQ(r.audio_encode_stereo_on, 1);
    EXPECT_EQ(r.audio_encode_windows_media_codec, 353);
    // The installed list outlasts the record used here, so it is emptied again to keep these two
    // rows out of later tests.
    settings_wma_formats_install(nullptr, 0);
}

}  // namespace
}  // namespace TEST_FILE_NAMESPACE
}  // namespace st
