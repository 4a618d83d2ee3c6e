/*
 * Supplies the base convolution with a Gaussian kernel that this filter owns, rebuilt from the
 * current configuration whenever the insets are asked for.
 */
#include "filters/gauss1D_filter.h"

#include "base/video_exception.h"
#include "filters/kernel_dim.h"

int32_t gauss1D_filter::gauss1D_config::write(std::ostream& stream) const
{
    convolve1D_config::write(stream);
    stream << ' ' << std_dev << ' ';
    return 6;
}

int32_t gauss1D_filter::gauss1D_config::read(std::istream& stream)
{
    convolve1D_config::read(stream);
    kx_config_read(stream, std_dev);
    return 6;
}

void gauss1D_filter::get_insets(frame_insets& insets)
{
    // The borrowed pointer is cleared before its owner, so a refused configuration leaves no
    // pointer to a destroyed kernel. The base call comes last because the margins depend on the
    // new kernel.
    kernel = nullptr;
    own_kernel.reset();
    const auto* settings = dynamic_cast<const gauss1D_config*>(config);
    if (!settings)
        KX_THROW(video_exception, -50, "gauss1D_filter", "gauss1D_filter::init: the configuration is not a blur configuration");
    kernel_dim_check("gauss1D_filter", settings->dim);
    own_kernel = std::make_unique<gauss1D_kernel>(settings->dim, settings->std_dev);
    kernel = own_kernel.get();
    convolve1D_filter::get_insets(insets);
}
