/*
 * Chooses a pair of kernels by style and passes ownership of both to the base class's init_with,
 * which receives the configuration as well. The three presets ignore the dimension and deviation;
 * only the Gaussian style uses them.
 */
#include "filters/gauss2D_filter.h"

#include "base/video_exception.h"
#include "filters/kernel_dim.h"

int32_t gauss2D_filter::gauss2D_config::write(std::ostream& stream) const
{
    convolve2D_config::write(stream);
    stream << ' ' << std_dev << ' ';
    return 6;
}

// The style is not part of the text, so it keeps the value it had before the read.
int32_t gauss2D_filter::gauss2D_config::read(std::istream& stream)
{
    convolve2D_config::read(stream);
    kx_config_read(stream, std_dev);
    return 6;
}

void gauss2D_filter::init(const video_config* configuration)
{
    // A named local, so that settings can refer to it until the function ends.
    const gauss2D_config defaults;
    const gauss2D_config& settings = own_settings(configuration, defaults, "gauss2D_filter", "blur");
    switch (settings.style) {
    case 0:
        init_with(configuration, std::make_unique<blur2D_mild_kernel>(), std::make_unique<blur2D_int_mild_kernel>());
        break;
    case 1:
        init_with(configuration, std::make_unique<blur2D_medium_kernel>(), std::make_unique<blur2D_int_medium_kernel>());
        break;
    case 2:
        init_with(configuration, std::make_unique<blur2D_extreme_kernel>(), std::make_unique<blur2D_int_extreme_kernel>());
        break;
    case 3:
        // The dimension is checked before either kernel is built from it.
        kernel_dim_check("gauss2D_filter", settings.dim);
        init_with(configuration, std::make_unique<gauss2D_kernel>(settings.dim, settings.std_dev),
                  std::make_unique<gauss2D_interlace_kernel>(settings.dim, settings.std_dev));
        break;
    default:
        KX_THROW(video_exception, -50, "gauss2D_filter", "gauss2D_filter::init: blur style %d (0 to 3)",
                 int(settings.style));
    }
}
