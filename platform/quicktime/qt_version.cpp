/*
 * Reads the version numbers of the FFmpeg libraries loaded at run time and gives them as one line
 * of text or, for libswresample, as three numbers.
 */
#include "platform/quicktime/qt_version.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// FFmpeg packs a version into one integer, micro in the low 8 bits and minor in the next 8: 59 <<
// 16 | 27 << 8 | 100 gives "59.27.100".
std::string dotted(unsigned version)
{
    return std::to_string(AV_VERSION_MAJOR(version)) + "." + std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

}  // namespace

std::string qt_version_text()
{
    return std::string("QuickTime (FFmpeg ") + av_version_info() + "): libavformat " + dotted(avformat_version()) +
           ", libavcodec " + dotted(avcodec_version()) + ", libavutil " + dotted(avutil_version()) +
           ", libswscale " + dotted(swscale_version()) + ", libswresample " + dotted(swresample_version());
}

void qt_sound_version(unsigned* major, unsigned* minor, unsigned* micro)
{
    const unsigned v = swresample_version();
    *major = AV_VERSION_MAJOR(v);
    *minor = AV_VERSION_MINOR(v);
    *micro = AV_VERSION_MICRO(v);
}
