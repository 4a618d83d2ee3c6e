// Atom containers: the cost per atom of building a sample of n sprites (each a 'sprt' atom with
// its property atoms) and walking it again (every sprite found by id, its image index read), at
// 100, 1,000 and 10,000 sprites. The time is this thread's CPU time (the machine may be shared),
// the best of five; a small sample is built many times over in each measurement so that it is
// long enough to time. Prints the time per atom at each size, the ratios to 100 and the pages
// taken from the kernel per 1,000 atoms, twice: with the C library's usual handling of memory,
// then with freed memory kept in the process. A sample of 10,000 sprites takes megabytes; were
// they given back to the kernel at each dispose and taken again page by page for the next
// sample (tens of microseconds a page on a virtual machine), the large samples would pay a cost
// the small ones never do: the first line shows that they are not.
#include "bench/bench_timing.h"
#include "engine/qt_sprite/qt_sprite.h"
#include "platform/quicktime/qt_atoms.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>

namespace {

double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Builds and walks a sample of n sprites; the number of atoms written.
int64_t build_and_walk(int n)
{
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
    return atoms;
}

long minor_faults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

struct cost {
    double seconds = 1e30;  // per atom, the best round
    double faults = 0;      // pages taken from the kernel per 1,000 atoms, in that round
};

// The cost per atom at n sprites: samples are built until about 100,000 atoms are written.
cost per_atom(int n)
{
    cost best;
    for (int round = 0; round < 5; ++round) {
        const long faults = minor_faults();
        const double start = thread_seconds();
        int64_t atoms = 0;
        do {
            atoms += build_and_walk(n);
        } while (atoms < 100000);
        const double seconds = (thread_seconds() - start) / double(atoms);
        if (seconds < best.seconds) best = {seconds, double(minor_faults() - faults) * 1000.0 / double(atoms)};
    }
    return best;
}

// 10,000, or the count given in ZENTREL_ATOMS (a quicker look).
int large_count()
{
    const char* v = std::getenv("ZENTREL_ATOMS");
    return v ? std::atoi(v) : 10000;
}

void report(const char* how, int large)
{
    const cost at100 = per_atom(100), at1000 = per_atom(1000), at_large = per_atom(large);
    std::printf("atom containers, %s (CPU time per atom): %.3f us at 100 sprites, %.3f us at 1,000, %.3f us at %d"
                "   ratio to 100: %.2f at 1,000, %.2f at %d   (pages faulted per 1,000 atoms: %.1f, %.1f, %.1f)\n",
                how, at100.seconds * 1e6, at1000.seconds * 1e6, at_large.seconds * 1e6, large,
                at1000.seconds / at100.seconds, at_large.seconds / at100.seconds, large, at100.faults, at1000.faults,
                at_large.faults);
}

}  // namespace

int main()
{
    const int large = large_count();
    report("memory given back", large);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    report("memory kept", large);
    return 0;
}
