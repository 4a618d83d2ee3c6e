/*
 * Divides a set of colours into clusters and then maps any colour to its cluster's palette entry.
 * build takes the caller's list into the root, repeatedly splits the leaf with the highest
 * criterion, carves out white and black where no leaf has them, and hands the colours back. Split
 * nodes keep their planes, which descend and find follow. Leaves are also chained from head_ to
 * tail_ by decreasing luminance; fill_table numbers them in that order unless set_color_table has
 * already given them indices.
 */
#include "video/colour_tree.h"

#include "base/video_exception.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr color_entry k_white{255, 255, 255, 1, 1.0f};
constexpr color_entry k_black{0, 0, 0, 1, 1.0f};

bool same_color(const color_entry& a, const color_entry& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

double luminance(const color_entry& c) { return 0.212671 * c.red + 0.71516 * c.green + 0.072169 * c.blue; }

void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool near_zero(const double v[3])
{
    return std::fabs(v[0]) <= 1e-7 && std::fabs(v[1]) <= 1e-7 && std::fabs(v[2]) <= 1e-7;
}

// The largest eigenvalue of a symmetric 3 × 3 matrix (closed form of the cubic) and its unit
// eigenvector.
double largest_eigenpair(const double m[3][3], double e[3])
{
    // Coefficients of λ³ + aλ² + bλ + c: minus the trace, the sum of the principal 2 × 2 minors
    // and minus the determinant. For a diagonal of 4, 1, 1 they are -6, 9 and -4, so q = 1, r =
    // -1, theta = π and the roots are 1, 4 and 1.
    double a = -(m[0][0] + m[1][1] + m[2][2]);
    double b = m[0][0] * m[1][1] + m[0][0] * m[2][2] + m[1][1] * m[2][2] - m[0][1] * m[1][0] - m[0][2] * m[2][0] -
               m[1][2] * m[2][1];
    double c = -(m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]));
    double q = (a * a - 3 * b) / 9;
    double r = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
    double lambda = -a / 3;
    if (q > 0) {
        // Rounding can push the ratio just past ±1, where acos would give NaN.
        double theta = std::acos(std::clamp(r / std::sqrt(q * q * q), -1.0, 1.0));
        double s = -2 * std::sqrt(q);
        lambda = std::max({s * std::cos(theta / 3) - a / 3, s * std::cos((theta + 2 * M_PI) / 3) - a / 3,
                           s * std::cos((theta - 2 * M_PI) / 3) - a / 3});
    }
    double rows[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rows[i][j] = m[i][j] - (i == j ? lambda : 0.0);
    cross(rows[0], rows[1], e);
    if (near_zero(e)) cross(rows[1], rows[2], e);
    if (near_zero(e)) cross(rows[2], rows[0], e);
    if (near_zero(e)) {
        // A repeated eigenvalue: any unit vector across the first row that is not zero.
        const double* row = nullptr;
        for (auto& candidate : rows)
            if (!near_zero(candidate)) {
                row = candidate;
                break;
            }
        if (!row) {
            e[0] = 1, e[1] = 0, e[2] = 0;
        } else {
            double x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 1, 0};
            cross(row, x_axis, e);
            if (near_zero(e)) cross(row, y_axis, e);
        }
    }
    double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (length != 0)
        for (int k = 0; k < 3; ++k) e[k] /= length;
    return lambda;
}

}  // namespace

void color_tree::node::reset()
{
    colors.clear();
    std::fill(&sum[0], &sum[0] + 3, 0.0);
    std::fill(&mean[0], &mean[0] + 3, 0.0);
    std::fill(&moments[0][0], &moments[0][0] + 9, 0.0);
    total = distinct = mean_weight = variance = projection = 0.0;
    std::fill(&axis[0], &axis[0] + 3, 0.0);
    threshold = 0;
    std::fill(&table[0][0], &table[0][0] + 3 * 256, 0);
    representative = color_entry{};
    left = right = prev_leaf = next_leaf = nullptr;
    palette = palette_entry{};
}

color_tree::~color_tree() { release_tree(); }

void color_tree::set_allocation(int32_t n)
{
    // Nodes return to the pool before it is resized. A binary tree with n leaves has n - 1 inner
    // nodes, so 256 leaves need 511; an n below 1 still asks for one node.
    release_tree();
    leaf_count_ = 0;
    try {
        pool_.set_allocation(std::max(1, 2 * n - 1), 1);
    } catch (const std::bad_alloc&) {
        throw video_exception(-108, -1, "color_tree::set_allocation: memory allocation failed", "COLTREE", 25);
    }
}

color_tree::node* color_tree::new_node()
{
    node* n = pool_.allocate();
    if (!n) throw video_exception(-108, -1, "color_tree::new_node: node pool exhausted", "COLTREE", 60);
    n->reset();
    return n;
}

void color_tree::release(node* n)
{
    if (!n) return;
    release(n->left);
    release(n->right);
    n->colors.clear();
    pool_.free(n);
}

void color_tree::release_tree()
{
    release(root_);
    root_ = head_ = tail_ = nullptr;
    leaf_count_ = 0;
}

void color_tree::compute_stats(node* n, bool weighting)
{
    // The sums are added to what the node already holds, so it must be freshly reset. Without
    // weighting a colour counts once, however many pixels it had.
    double weight_sum = 0.0;
    for (color_list::node* c = n->colors.begin(); c != n->colors.end(); c = c->next) {
        const color_entry& e = c->entry;
        double count = weighting ? double(e.count) : 1.0;
        double v[3] = {double(e.red), double(e.green), double(e.blue)};
        n->total += count;
        weight_sum += double(e.weight) * count;
        for (int i = 0; i < 3; ++i) {
            n->sum[i] += count * v[i];
            for (int j = 0; j < 3; ++j) n->moments[i][j] += count * v[i] * v[j];
        }
    }
    n->distinct = n->colors.count();
    n->mean_weight = n->total > 0 ? weight_sum / n->total : 0.0;
    finish_stats(n);
}

void color_tree::derive_stats(node* child, const node* parent, const node* sibling)
{
    // Sums are additive, so this child needs no walk over its colours, provided parent and sibling
    // were computed with the same weighting. Mean weights are first turned back into totals: a
    // parent of 10 at 0.1 and a sibling of 4 at 0.2 leave 0.2 over 6, about 0.033.
    for (int i = 0; i < 3; ++i) {
        child->sum[i] = parent->sum[i] - sibling->sum[i];
        for (int j = 0; j < 3; ++j) child->moments[i][j] = parent->moments[i][j] - sibling->moments[i][j];
    }
    child->total = parent->total - sibling->total;
    child->distinct = parent->distinct - sibling->distinct;
    child->mean_weight =
        child->total > 0
            ? std::fabs(parent->mean_weight * parent->total - sibling->mean_weight * sibling->total) / child->total
            : 0.0;
    finish_stats(child);
}

// Mean, representative colour, principal axis and split plane from the sums.
void color_tree::finish_stats(node* n)
{
    if (!(n->total > 0)) {
        // A cluster without pixels: mid grey stands for it, and it is never split.
        n->representative = color_entry{128, 128, 128, 1, 1.0f};
        n->variance = 0.0;
        double none[3] = {0, 0, 0};
        set_plane(n, none, 0.0);
        return;
    }
    uint8_t rep[3];
    for (int i = 0; i < 3; ++i) {
        n->mean[i] = n->sum[i] / n->total;
        rep[i] = uint8_t(std::clamp(n->mean[i] + 0.5, 0.0, 255.0));
    }
    n->representative = color_entry{rep[0], rep[1], rep[2], 1, 1.0f};
    double e[3] = {0, 0, 0};
    n->variance = 0.0;
    if (n->distinct > 1) {
        double cov[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i][j] = (n->moments[i][j] - n->total * n->mean[i] * n->mean[j]) / n->total;
        // The eigenvalue is the variance per unit of count; times total it becomes the summed
        // squared spread along the axis, so populous clusters rank higher. A single colour keeps 0
        // and a zero plane.
        n->variance = largest_eigenpair(cov, e) * n->total;
    }
    set_plane(n, e, e[0] * n->mean[0] + e[1] * n->mean[1] + e[2] * n->mean[2]);
}

// The plane e·c = projection as integer tables scaled so that three entries cannot overflow.
void color_tree::set_plane(node* n, const double e[3], double projection)
{
    std::copy(e, e + 3, n->axis);
    n->projection = projection;
    double m = std::max(256.0 * std::max({std::fabs(e[0]), std::fabs(e[1]), std::fabs(e[2])}), std::fabs(projection));
    // m covers both 256 times the largest component and the projection, so each table entry and
    // the threshold stay within a third of the int32_t range. For e = (1, 0, 0) and projection
    // 128, m is 256, and threshold and table[0][128] are both 357913941, so red 128 falls on the
    // right. A zero plane has scale 0 and sends every colour right.
    double scale = m > 0 ? 2147483647.0 / (3.0 * m) : 0.0;
    n->threshold = int32_t(projection * scale);
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) n->table[k][v] = int32_t(v * e[k] * scale);
}

double color_tree::criterion(const node* n, bool weighted) const
{
    // A leaf of one colour cannot be divided, so it scores 0 and choose_split passes it over.
    if (!(n->distinct > 1)) return 0.0;
    return weighted ? std::fabs(n->variance * n->mean_weight) : std::fabs(n->variance);
}

color_tree::node* color_tree::choose_split(bool weighted) const
{
    node* best = head_;
    double best_value = best ? criterion(best, weighted) : 0.0;
    for (node* n = head_ ? head_->next_leaf : nullptr; n; n = n->next_leaf) {
        double value = criterion(n, weighted);
        if (value > best_value || (value == best_value && n->distinct > best->distinct)) {
            best = n;
            best_value = value;
        }
    }
    // A best value of 0 means no leaf is worth splitting; build then stops short of its planned
    // splits.
    return best_value > 0 ? best : nullptr;
}

// Leaves stay in decreasing luminance; a new leaf goes before leaves as bright as it.
void color_tree::insert_leaf(node* leaf)
{
    double lum = luminance(leaf->representative);
    node* after = tail_;
    while (after && !(luminance(after->representative) > lum)) after = after->prev_leaf;
    leaf->prev_leaf = after;
    leaf->next_leaf = after ? after->next_leaf : head_;
    if (leaf->next_leaf)
        leaf->next_leaf->prev_leaf = leaf;
    else
        tail_ = leaf;
    if (after)
        after->next_leaf = leaf;
    else
        head_ = leaf;
}

void color_tree::remove_leaf(node* leaf)
{
    // Only the chain drops the leaf; it stays in the tree as an inner node whose plane descend
    // tests.
    if (leaf->prev_leaf)
        leaf->prev_leaf->next_leaf = leaf->next_leaf;
    else
        head_ = leaf->next_leaf;
    if (leaf->next_leaf)
        leaf->next_leaf->prev_leaf = leaf->prev_leaf;
    else
        tail_ = leaf->prev_leaf;
    leaf->prev_leaf = leaf->next_leaf = nullptr;
}

// Two fresh children, each colour of `n` moved to the child on its side of the plane.
void color_tree::split_colors(node* n)
{
    // The plane of n must be set before this call. Once the children exist, descend treats n as an
    // inner node.
    n->left = new_node();
    n->right = new_node();
    while (!n->colors.empty()) {
        color_list::node* c = n->colors.begin();
        node* side = n->right_side(c->entry) ? n->right : n->left;
        side->colors.move_one(n->colors, side->colors.back(), c);
    }
}

// Gives white or black its own leaf by cutting the leaf that holds it with a plane across the grey
// axis, close to that corner. For white, colours whose components sum to about 762 (3 × 254) or
// more go right; for black the negative k sends sums of about 3 or less right. The caller raises
// leaf_count_.
void color_tree::carve(const color_entry& extreme, bool white)
{
    node* leaf = descend(extreme);
    double k = white ? 0.55735 : -0.55735;
    double through = white ? 254.0 : 1.0;
    double normal[3] = {k, k, k};
    leaf->variance = criterion(leaf, false);
    set_plane(leaf, normal, 3 * k * through);
    split_colors(leaf);
    bool right = leaf->right_side(extreme);
    node* own = right ? leaf->right : leaf->left;
    node* other = right ? leaf->left : leaf->right;

    double none[3] = {0, 0, 0};
    // total and distinct stay 0 from the reset, so criterion answers 0 and build gives this leaf
    // an error_limit_base of 0.
    set_plane(own, none, 0.0);
    own->variance = 1.0;
    own->mean_weight = leaf->mean_weight;
    std::fill(own->mean, own->mean + 3, white ? 255.0 : 0.0);
    own->representative = extreme;

    // The other side inherits the leaf's sums and representative instead of recomputing them, so
    // its palette colour does not shift.
    std::copy(leaf->sum, leaf->sum + 3, other->sum);
    std::copy(leaf->mean, leaf->mean + 3, other->mean);
    std::copy(&leaf->moments[0][0], &leaf->moments[0][0] + 9, &other->moments[0][0]);
    other->total = leaf->total;
    other->distinct = leaf->distinct;
    other->mean_weight = leaf->mean_weight;
    std::copy(leaf->axis, leaf->axis + 3, other->axis);
    other->variance = leaf->variance;
    other->projection = leaf->projection;
    other->threshold = leaf->threshold;
    std::copy(&leaf->table[0][0], &leaf->table[0][0] + 3 * 256, &other->table[0][0]);
    other->representative = leaf->representative;

    remove_leaf(leaf);
    insert_leaf(leaf->left);
    insert_leaf(leaf->right);
}

void color_tree::build(color_list& list, int32_t colors, bool count_weighting, bool reservation_off)
{
    release_tree();
    weighting_ = count_weighting;
    root_ = new_node();
    // The caller's list is empty from here until the last loop returns the entries, leaf by leaf
    // and so possibly in a new order.
    root_->colors.splice_all(root_->colors.back(), list);
    compute_stats(root_, count_weighting);
    head_ = tail_ = root_;
    leaf_count_ = 1;

    if (colors == 2) {
        double grey[3] = {0.57735, 0.57735, 0.57735};
        // 0.57735 is about 1/√3, so this plane crosses the grey axis at 128 and divides the
        // colours at a component sum of about 384.
        set_plane(root_, grey, 0.57735 * 3 * 128);
        root_->variance = 1.0;
        root_->mean_weight = 1.0;
        split_colors(root_);
        for (node* child : {root_->left, root_->right})
            if (!child->colors.empty()) compute_stats(child, count_weighting);
        remove_leaf(root_);
        insert_leaf(root_->left);
        insert_leaf(root_->right);
        // The ends of the chain become pure white and black whatever their means were.
        head_->representative = k_white;
        tail_->representative = k_black;
        leaf_count_ = 2;
    } else {
        // The root plus colors - 3 splits make colors - 2 leaves, which leaves two for carve: 256
        // colours mean 253 splits, 254 leaves and two carves. A white or black leaf that turns up
        // by itself adds a split and saves a carve, so the total holds. With reservation_off
        // neither happens and the limit is 254.
        int32_t planned = colors - 3;
        int32_t done = 0;
        bool weighted = false;
        bool white = reservation_off, black = reservation_off;
        while (done < planned) {
            node* leaf = choose_split(weighted);
            if (!leaf) break;
            // Early splits go by spread alone, later ones also by mean weight. This pass has
            // already chosen its leaf, so the switch acts from the next: with planned at 253,
            // passes 0 to 167 are unweighted.
            if (!weighted && done > 0.66 * planned) weighted = true;
            split_colors(leaf);
            // Only the child with fewer colours is walked. That must come first, because
            // derive_stats subtracts its results from the parent's.
            if (leaf->right->colors.count() > leaf->left->colors.count()) {
                compute_stats(leaf->left, count_weighting);
                derive_stats(leaf->right, leaf, leaf->left);
            } else {
                compute_stats(leaf->right, count_weighting);
                derive_stats(leaf->left, leaf, leaf->right);
            }
            remove_leaf(leaf);
            insert_leaf(leaf->left);
            insert_leaf(leaf->right);
            ++leaf_count_;
            // White has the highest luminance and black the lowest, so checking the two ends of
            // the chain is enough.
            if (!white && same_color(head_->representative, k_white)) {
                white = true;
                ++planned;
            }
            if (!black && same_color(tail_->representative, k_black)) {
                black = true;
                ++planned;
            }
            ++done;
        }
        if (!white) {
            carve(k_white, true);
            ++leaf_count_;
        }
        if (!black) {
            carve(k_black, false);
            ++leaf_count_;
        }
    }

    for (node* leaf = head_; leaf; leaf = leaf->next_leaf) {
        leaf->palette.error_limit_base = criterion(leaf, true);
        leaf->palette.color = leaf->representative;
        // -1 marks an index not yet given; set_color_table or fill_table supplies it.
        leaf->palette.index = -1;
        list.splice_all(list.back(), leaf->colors);
    }
}

void color_tree::fill_table(qt_color_table& table)
{
    table.colors.assign(size_t(std::max<int16_t>(leaf_count_, 1)), qt_rgb_color{0, 0, 0});
    int16_t k = 0;
    for (node* leaf = head_; leaf; leaf = leaf->next_leaf, ++k) {
        // An index given earlier is kept; otherwise the leaf's place in the chain becomes its
        // index, which find reports from then on.
        int16_t index = leaf->palette.index >= 0 ? leaf->palette.index : k;
        leaf->palette.index = index;
        if (size_t(index) >= table.colors.size()) continue;
        const color_entry& c = leaf->palette.color;
        qt_rgb_color& out = table.colors[size_t(index)];
        // 255 × 256 is only 65280, so white is written at full scale. Its high byte is 255 either
        // way, which is the part set_color_table reads.
        if (same_color(c, k_white)) {
            out = qt_rgb_color{65535, 65535, 65535};
        } else {
            out = qt_rgb_color{uint16_t(c.red * 256), uint16_t(c.green * 256), uint16_t(c.blue * 256)};
        }
    }
}

void color_tree::set_color_table(const qt_color_table& table)
{
    color_list colors;
    try {
        for (const qt_rgb_color& c : table.colors)
            colors.insert_after(colors.back(), color_entry{uint8_t(c.red >> 8), uint8_t(c.green >> 8),
                                                          uint8_t(c.blue >> 8), 1, 1.0f});
    } catch (const std::bad_alloc&) {
        throw video_exception(-108, -1, "color_tree::set_color_table: not enough color_list allocation", "COLTREE",
                              225);
    }
    // build hands the entries back to the local list, whose destructor returns them to the shared
    // pool.
    build(colors, int32_t(table.colors.size()), true);
    for (size_t i = 0; i < table.colors.size(); ++i) {
        const qt_rgb_color& c = table.colors[i];
        color_entry wanted{uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8), 1, 1.0f};
        for (node* leaf = head_; leaf; leaf = leaf->next_leaf) {
            // When the table repeats a colour, the later entry overwrites the index: if entries 3
            // and 7 are alike, the leaf ends with 7. Leaves that match no entry keep -1.
            if (same_color(leaf->palette.color, wanted)) {
                leaf->palette.index = int16_t(i);
                break;
            }
        }
    }
}

color_tree::node* color_tree::descend(const color_entry& c) const
{
    // split_colors sets both children, so testing left is enough. Without a tree the result is
    // null.
    node* n = root_;
    while (n && n->left) n = n->right_side(c) ? n->right : n->left;
    return n;
}

const color_tree::palette_entry& color_tree::find(const color_entry& c) const
{
    // Answered when there is no tree. Otherwise the reference points into a leaf and lasts only
    // until the tree is released, as build and set_allocation do.
    static const palette_entry none{};
    const node* leaf = descend(c);
    return leaf ? leaf->palette : none;
}
