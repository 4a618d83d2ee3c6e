// Atom containers: the cost per atom of building a sample of n sprites (each a 'sprt' atom with
// its property atoms) and walking it again (every sprite found by id, its image index read), at
// 100 and at 10,000 sprites. Prints the time per atom at each size and the ratio.
#include "bench/bench_timing.h"
#include "engine/qt_sprite/qt_sprite.h"
#include "platform/quicktime/qt_atoms.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace bench;

// Builds and walks a sample of n sprites; the seconds per atom written.
double per_atom(int n)
{
    const auto start = clock_type::now();
    qt_atom_container sample = nullptr, sprite = nullptr;
    qt_new_atom_container(&sample);
    qt_new_atom_container(&sprite);
    int64_t atoms = 0;
    for (int i = 1; i <= n; ++i) {
        const int16_t visible = 1, layer = int16_t(i % 7), index = int16_t(1 + i % 3);
        const qt_point at{int16_t(i % 200), int16_t(i % 300)};
        qt_sprite_set_properties(sprite, &at, &visible, &layer, &index, nullptr, nullptr, nullptr);
        if (qt_sprite_add(sample, sprite, int16_t(i)) != 0) std::fprintf(stderr, "sprite %d not added\n", i);
        atoms += 5;
    }
    int64_t sum = 0;
    for (int i = 1; i <= n; ++i) {
        const qt_atom s = qt_find_child_by_id(sample, qt_atom_root, tb_fourcc("sprt"), i, nullptr);
        const qt_atom a = qt_find_child_by_index(sample, s, qt_sprite_image_index_atom, 1, nullptr);
        int32_t size = 0;
        uint8_t* data = nullptr;
        if (qt_get_atom_data(sample, a, &size, &data) == 0 && size == 2) sum += data[1];
    }
    if (sum == 0) std::fprintf(stderr, "nothing read back\n");
    qt_dispose_atom_container(sprite);
    qt_dispose_atom_container(sample);
    return seconds_since(start) / double(atoms);
}

// 10,000, or the count given in ZENTREL_ATOMS (a quicker look).
int large_count()
{
    const char* v = std::getenv("ZENTREL_ATOMS");
    return v ? std::atoi(v) : 10000;
}

}  // namespace

int main()
{
    const double small = best_of_three([] { return per_atom(100); });
    const double large = best_of_three([] { return per_atom(large_count()); });
    std::printf("atom containers: %.3f us an atom at 100 sprites, %.3f us at 10,000   ratio %.2f\n", small * 1e6,
                large * 1e6, large / small);
    return 0;
}
