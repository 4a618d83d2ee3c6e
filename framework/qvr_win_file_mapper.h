// The program's file mapper: the table of file kinds, the still-image probe, the source
// classes by source kind and the children of a composite (a video file with a separate
// WAVE file). Source classes that live above the framework install their makers; a kind
// without a maker has no source class here and make_source answers null for it.
#pragma once

#include "framework/qvr_file_mapper.h"

#include <vector>

class qvr_win_file_mapper : public qvr_file_mapper {
public:
    qvr_win_file_mapper();

    const file_kind* find_kind(const kx_string& extension) override;
    void add_kind(const file_kind& kind) override;
    void remove_kind(const kx_string& extension) override;
    kx_source* make_source(const tb_fsspec& file_spec, uint8_t report) override;
    bool is_source_kind_supported(uint8_t source_kind) override;
    kx_string get_extension(const tb_fsspec& file_spec) override;

    // The video child first, then the WAVE child when there is one; the caller owns them.
    void make_composite_children(std::vector<kx_source*>& children, const tb_fsspec& file_spec,
                                 const file_kind& kind);
    // The target of the shortcut `path` + ".lnk" (a symbolic link); the error of making its
    // specification.
    int16_t resolve_shortcut(const char* path, tb_fsspec* out);
};

// Creates the source of one source kind; `children` holds a composite's children (which the
// new source takes over) and is empty for the other kinds.
using file_mapper_source_maker = kx_source* (*)(const tb_fsspec& file_spec, std::vector<kx_source*>& children);
// Installs (or, with null, removes) the maker of a source kind; the QuickTime kind has its
// maker from the start.
void file_mapper_install_maker(uint8_t source_kind, file_mapper_source_maker maker);
bool file_mapper_maker_installed(uint8_t source_kind);

// Whether a graphics importer reads the file as a still picture; an unexpected error is
// reported when `report` is set.
bool file_mapper_probe_still_image(const tb_fsspec& file_spec, uint8_t report);

// The program's one mapper, made on first use and kept until exit.
qvr_win_file_mapper& file_mapper_global();
