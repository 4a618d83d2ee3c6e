// Convolves planar frames with a fixed-point kernel (one for progressive frames, one whose
// rows lie two lines apart for interlaced frames) and blends the result with the source by
// an amount. The kernels belong to the subclass that chooses them.
#pragma once

#include "base/video_exception.h"
#include "filters/kernel2D_base.h"
#include "framework/space_border_filter.h"

#include <cstdint>
#include <memory>

class convolve2D_filter : public space_border_filter {
public:
    class convolve2D_config : public space_border_filter::space_border_config {
    public:
        convolve2D_config* clone() const override { return new convolve2D_config(*this); }
        // The border text, then a blank, dim, a blank and amount: " 1  3 1".
        int32_t write(std::ostream& stream) const override;
        int32_t read(std::istream& stream) override;

        float amount = 1.0f;  // share of the convolved value; 1 = the convolved value alone
        int16_t dim = 3;      // kernel dimension for the Gaussian and unsharp kernels
    };

    convolve2D_filter(space_video* upstream, const kernel2D_base* kernel, const kernel2D_base* field_kernel)
        : space_border_filter(upstream), kernel(kernel), field_kernel(field_kernel)
    {
    }

    video_config* get_config() override { return new convolve2D_config; }
    void init(const video_config* configuration) override;
    void do_task(space_task& task) override;
    // Vertical: half the larger of the progressive rows and twice the field rows;
    // horizontal: half the wider kernel. None without both kernels.
    void get_insets(frame_insets& insets) override;

protected:
    // For a filter that builds its kernel pair from its own kind of settings: drops the pair of
    // an earlier init and answers the settings (those given, else the filter's own, else
    // `defaults`); another kind is refused (-50), naming the `kind` the filter takes.
    template <class Config>
    const Config& own_settings(const video_config* configuration, const Config& defaults, const char* filter,
                               const char* kind)
    {
        kernel = field_kernel = nullptr;
        own_kernel.reset();
        own_field_kernel.reset();
        const video_config* given = configuration ? configuration : config;
        const auto* settings = dynamic_cast<const Config*>(given);
        if (given && !settings)
            KX_THROW(video_exception, -50, filter, "%s::init: the configuration is not a %s configuration", filter,
                     kind);
        return settings ? *settings : defaults;
    }
    // Takes the pair as the filter's own kernels, then initialises.
    void init_with(const video_config* configuration, std::unique_ptr<kernel2D_base> progressive,
                   std::unique_ptr<kernel2D_base> field)
    {
        own_kernel = std::move(progressive);
        own_field_kernel = std::move(field);
        kernel = own_kernel.get();
        field_kernel = own_field_kernel.get();
        convolve2D_filter::init(configuration);
    }

    const kernel2D_base* kernel;
    const kernel2D_base* field_kernel;
    convolve2D_config* conv_config = nullptr;

private:
    std::unique_ptr<kernel2D_base> own_kernel;
    std::unique_ptr<kernel2D_base> own_field_kernel;
};
