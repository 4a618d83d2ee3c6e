// The colour tree: clusters of colours split in two by the plane through their mean across
// their principal axis until the palette size is reached, with pure white and black always
// kept. Its leaves, brightest first, are the palette; descending its planes maps any colour
// to the leaf whose cell holds it.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "video/colour_allocator.h"
#include "video/colour_list.h"

#include <cstdint>

class color_tree {
public:
    // What a descent answers: the leaf's colour, its error limit base and its palette index.
    struct palette_entry {
        color_entry color;
        double error_limit_base = 0.0;
        int16_t index = 0;
    };

    struct node {
        color_list colors;
        double sum[3] = {0, 0, 0};
        double mean[3] = {0, 0, 0};
        double moments[3][3] = {};
        double total = 0.0;
        double distinct = 0.0;
        double mean_weight = 0.0;
        double axis[3] = {0, 0, 0};
        double variance = 0.0;
        double projection = 0.0;
        int32_t threshold = 0;
        int32_t table[3][256] = {};
        color_entry representative;
        node* left = nullptr;
        node* right = nullptr;
        node* prev_leaf = nullptr;
        node* next_leaf = nullptr;
        palette_entry palette;

        void reset();
        bool right_side(const color_entry& c) const
        {
            return table[0][c.red] + table[1][c.green] + table[2][c.blue] >= threshold;
        }
    };

    color_tree() = default;
    virtual ~color_tree();
    color_tree(const color_tree&) = delete;
    color_tree& operator=(const color_tree&) = delete;

    // Drops the tree and sizes the node pool to 2n - 1 nodes; a video_exception on failure.
    void set_allocation(int32_t n);
    // Grows the palette from `list`, whose entries are lent to the tree and handed back.
    void build(color_list& list, int32_t colors, bool count_weighting, bool reservation_off = false);
    // Writes the palette into `table` (its size becomes the leaf count).
    void fill_table(qt_color_table& table);
    // Makes the table's colours the leaves, each with its own table index.
    void set_color_table(const qt_color_table& table);
    const palette_entry& find(const color_entry& c) const;

    int16_t leaf_count() const { return leaf_count_; }
    const node* head() const { return head_; }

private:
    node* new_node();
    void release(node* n);
    void release_tree();
    void compute_stats(node* n, bool weighting);
    void derive_stats(node* child, const node* parent, const node* sibling);
    void finish_stats(node* n);
    void set_plane(node* n, const double e[3], double projection);
    double criterion(const node* n, bool weighted) const;
    node* choose_split(bool weighted) const;
    void insert_leaf(node* leaf);
    void remove_leaf(node* leaf);
    void split_colors(node* n);
    void carve(const color_entry& extreme, bool white);
    node* descend(const color_entry& c) const;

    OB::allocator<node> pool_;
    node* root_ = nullptr;
    node* head_ = nullptr;
    node* tail_ = nullptr;
    int16_t leaf_count_ = 0;
    bool weighting_ = true;
};
