/*
 * The convolution base does the filtering; this code adds std_dev to its settings and supplies the
 * kernel pair in init, as the constructor passes the base null kernels.
 */
#include "filters/unsharp2D_filter.h"

#include "base/video_exception.h"
#include "filters/kernel_dim.h"

int32_t unsharp2D_filter::unsharp2D_config::write(std::ostream& stream) const
{
    convolve2D_config::write(stream);
    stream << ' ' << std_dev << ' ';
    return 6;
}

int32_t unsharp2D_filter::unsharp2D_config::read(std::istream& stream)
{
    // The base's fields come first, in the order write puts them out.
    convolve2D_config::read(stream);
    kx_config_read(stream, std_dev);
    return 6;
}

void unsharp2D_filter::init(const video_config* configuration)
{
    const unsharp2D_config defaults;
    const unsharp2D_config& settings = own_settings(configuration, defaults, "unsharp2D_filter", "sharpen");
    // Checked before either kernel is built from the size.
    kernel_dim_check("unsharp2D_filter", settings.dim);
    init_with(configuration, std::make_unique<unsharp2D_kernel>(settings.dim, settings.std_dev, 2.0, 1.0),
              std::make_unique<unsharp2D_interlace_kernel>(settings.dim, settings.std_dev, 2.0, 1.0));
}
