#include "framework/qvr_win_file_mapper.h"

#include "base/error_hook.h"
#include "framework/composite_source.h"
#include "framework/qt_file_source.h"
#include "framework/still_file_source.h"
#include "platform/quicktime/qt_graphics_import.h"

#include <cstring>
#include <string>

namespace {

kx_source* make_qt_file_source(const tb_fsspec& file_spec, std::vector<kx_source*>&)
{
    return new qt_file_source(file_spec);
}

kx_source* make_still_file_source(const tb_fsspec& file_spec, std::vector<kx_source*>&)
{
    return new still_file_source(file_spec);
}

// A composite needs its video child: without one (an MPEG child while MPEG has no source
// class) it is not made.
kx_source* make_composite_source(const tb_fsspec&, std::vector<kx_source*>& children)
{
    if (children.empty() || !children.front()) return nullptr;
    auto* composite = new composite_source(children);
    children.clear();
    return composite;
}

// Makers by source kind; kinds 3 and 4 never have one. The framework's own classes (the
// QuickTime, composite and still sources) are there from the start; the others install theirs.
file_mapper_source_maker g_makers[7] = {nullptr, nullptr, make_qt_file_source, nullptr, nullptr,
                                        make_composite_source, make_still_file_source};

std::string full_name(const tb_fsspec& file_spec)
{
    return std::string(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
}

// Position of the last dot of the file's own name (not of a folder in its path) when it
// stands at position 1 or later of that name; npos otherwise.
size_t extension_dot(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= leaf)
        return std::string::npos;
    return dot;
}

kx_string upper(const kx_string& text)
{
    kx_string copy = text;
    return copy.to_upper();
}

// A specification of `path` (cut to 255 bytes); the error of making it.
int16_t spec_of(const std::string& path, tb_fsspec* out)
{
    unsigned char name[256];
    const size_t n = path.size() > 255 ? 255 : path.size();
    name[0] = static_cast<unsigned char>(n);
    std::memcpy(name + 1, path.data(), n);
    return tb_make_fsspec(0, 0, name, out);
}

}  // namespace

qvr_win_file_mapper::qvr_win_file_mapper()
{
    const struct {
        const char* extension;
        const char* name;
        uint8_t source_kind;
        uint8_t flag;
    } rows[] = {
        {".MOV", "QuickTime", source_kind_quicktime, 0},   {".AVI", "AVI", source_kind_directshow, 1},
        {".WAV", "WAV", source_kind_directshow, 1},        {".ASF", "ASF", source_kind_directshow, 0},
        {".AVI + WAV", "AVI + WAV", source_kind_composite, 0},
        {".MPG + WAV", "MPEG + WAV", source_kind_composite, 0},
        {".MPEG + WAV", "MPEG + WAV", source_kind_composite, 0},
        {".MP2 + WAV", "MPEG + WAV", source_kind_composite, 0},
        {".MPV + WAV", "MPEG + WAV", source_kind_composite, 0},
        {".M2V + WAV", "MPEG + WAV", source_kind_composite, 0},
    };
    for (const auto& row : rows)
        kinds.push_back(file_kind{row.extension, row.name, row.source_kind, row.flag});
}

const file_kind* qvr_win_file_mapper::find_kind(const kx_string& extension)
{
    const kx_string wanted = upper(extension);
    for (const file_kind& kind : kinds)
        if (upper(kind.extension) == wanted)
            return &kind;
    return nullptr;
}

void qvr_win_file_mapper::add_kind(const file_kind& kind)
{
    const kx_string wanted = upper(kind.extension);
    for (const file_kind& k : kinds)
        if (upper(k.extension) == wanted && k.kind_name == kind.kind_name && k.source_kind == kind.source_kind &&
            k.flag == kind.flag)
            return;
    kinds.push_back(kind);
}

void qvr_win_file_mapper::remove_kind(const kx_string& extension)
{
    const kx_string wanted = upper(extension);
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        if (upper(it->extension) == wanted) {
            kinds.erase(it);
            return;
        }
}

bool qvr_win_file_mapper::is_source_kind_supported(uint8_t source_kind)
{
    return source_kind <= source_kind_still && source_kind != 3 && source_kind != 4;
}

kx_string qvr_win_file_mapper::get_extension(const tb_fsspec& file_spec)
{
    const std::string path = full_name(file_spec);
    const size_t dot = extension_dot(path);
    // Without a dot the whole name (a full path here) stands for the extension, so it matches
    // no row.
    return kx_string(dot == std::string::npos ? path.c_str() : path.c_str() + dot);
}

kx_source* qvr_win_file_mapper::make_source(const tb_fsspec& file_spec, uint8_t report)
{
    const file_kind* kind = find_kind(get_extension(file_spec));
    uint8_t source_kind = default_kind;
    // A composite's name ("clip.avi + wav") names no file of its own: it is never a picture.
    const bool composite = kind && kind->source_kind == source_kind_composite;
    if (!composite && file_mapper_probe_still_image(file_spec, report))
        source_kind = source_kind_still;
    else if (kind)
        source_kind = kind->source_kind;
    if (source_kind >= sizeof g_makers / sizeof g_makers[0] || !g_makers[source_kind])
        return nullptr;
    std::vector<kx_source*> children;
    if (source_kind == source_kind_composite && kind)
        make_composite_children(children, file_spec, *kind);
    kx_source* made = nullptr;
    try {
        made = g_makers[source_kind](file_spec, children);
    } catch (...) {
        for (kx_source* child : children)
            delete child;
        throw;
    }
    // Children the maker did not take go back.
    for (kx_source* child : children)
        delete child;
    return made;
}

void qvr_win_file_mapper::make_composite_children(std::vector<kx_source*>& children, const tb_fsspec& file_spec,
                                                  const file_kind& kind)
{
    if (!(kind.kind_name == "AVI + WAV") && !(kind.kind_name == "MPEG + WAV"))
        return;
    const std::string path = full_name(file_spec);
    const size_t dot = extension_dot(path);
    const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    // The video file's extension as the name spells it (".avi" of "clip.avi + wav"): the file
    // system tells letter case apart, so the table's upper-case form would miss the file.
    const std::string extension = dot == std::string::npos ? std::string(kind.extension.c_str()) : path.substr(dot);
    const size_t keep = extension.size() > 4 && extension[4] == ' ' ? 4 : 5;
    tb_fsspec video{};
    spec_of(base + extension.substr(0, keep < extension.size() ? keep : extension.size()), &video);
    // The MPEG half of "MPEG + WAV" is read by the MPEG source whatever its extension says.
    std::vector<kx_source*> none;
    kx_source* video_child = nullptr;
    if (kind.kind_name == "MPEG + WAV")
        video_child = g_makers[source_kind_mpeg] ? g_makers[source_kind_mpeg](video, none) : nullptr;
    else
        video_child = make_source(video, 1);
    // Without its video child the pair is not made at all.
    if (!video_child)
        return;
    children.push_back(video_child);
    tb_fsspec sound{};
    if (spec_of(base + ".wav", &sound) == 0 || resolve_shortcut((base + ".wav").c_str(), &sound) == 0)
        if (kx_source* child = make_source(sound, 1))
            children.push_back(child);
}

int16_t qvr_win_file_mapper::resolve_shortcut(const char* path, tb_fsspec* out)
{
    tb_fsspec link{};
    if (int16_t error = spec_of(std::string(path) + ".lnk", &link))
        return error;
    return tb_resolve_alias_file(&link, true, nullptr, nullptr) == 0 ? spec_of(full_name(link), out) : int16_t{-43};
}

void file_mapper_install_maker(uint8_t source_kind, file_mapper_source_maker maker)
{
    if (source_kind < sizeof g_makers / sizeof g_makers[0] && source_kind != source_kind_quicktime)
        g_makers[source_kind] = maker;
}

bool file_mapper_maker_installed(uint8_t source_kind)
{
    return source_kind < sizeof g_makers / sizeof g_makers[0] && g_makers[source_kind] != nullptr;
}

bool file_mapper_probe_still_image(const tb_fsspec& file_spec, uint8_t report)
{
    const int16_t result = qt_get_graphics_importer_for_file(full_name(file_spec).c_str());
    if (result == 0)
        return true;
    if (result != -2003 && report)
        error_report_text(result, "Unable to open file; image format not recognized");
    return false;
}

qvr_win_file_mapper& file_mapper_global()
{
    static qvr_win_file_mapper mapper;
    return mapper;
}
