/*
 * Runs the configured effects through QuickTime sequences, using a work buffer they draw into and
 * a source buffer they read. init opens one sequence for each drawn group; do_filter loads the
 * frame into the work buffer, runs the sequences in index order and copies the result back. Slot i
 * of effects, index and containers belongs to the same effect, and both loops must select groups
 * with the same drawn test. release_effects undoes init, before a new one and on destruction.
 */
#include "filters/qtfx_filter.h"

#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/qt_image_util.h"
#include "framework/space_frame.h"
#include "framework/video_gworld.h"
#include "platform/toolbox/tb_types.h"

qtfx_filter::~qtfx_filter()
{
    release_effects();
}

void qtfx_filter::refuse(int16_t code, const char* message, int32_t line)
{
    throw video_exception(code, -1, message, "qtfx_filter", line);
}

int16_t qtfx_filter::drawing_mode(const qtfx_cfg_group& group)
{
    // The source flag outranks the effect type: a "ripl" group with a source is copied, and only
    // without one does it use composition.
    if (group.has_source)
        return qt_effect_mode_copy;
    return group.effect_type == tb_fourcc("ripl") ? qt_effect_mode_composition : qt_effect_mode_straight_alpha;
}

int32_t qtfx_filter::position_of(int32_t time, float track_length)
{
    // Truncated to whole percent: time 150 of 600 gives 25, and 599 of 600 gives 99. The zero test
    // keeps the division from yielding infinity or NaN.
    return track_length == 0.0f ? 0 : static_cast<int32_t>(time / track_length * 100.0f);
}

void qtfx_filter::release_effects()
{
    // Sequences end before the buffers they use are disposed. Clearing each slot keeps a later
    // call from ending the same sequence twice.
    for (effect_state& e : effects) {
        if (e.sequence)
            qt_effects().end(e.sequence);
        e = effect_state{};
    }
    qt_image_dispose_gworld(&work_gworld);
    qt_image_dispose_gworld(&source_gworld);
}

void qtfx_filter::init(const video_config* configuration)
{
    release_effects();
    space_inplace_filter::init(configuration);
    // The default settings have every group disabled, so frames then pass through the buffers with
    // no effect drawn.
    if (!config)
        config = get_config();
    qtfx_config = dynamic_cast<qtfx_cfg*>(config);
    if (!qtfx_config)
        KX_THROW(video_exception, -50, "qtfx_filter", "qtfx_filter::init: the configuration is not an effects configuration");
    if (frame_format::get_category(out_info.type) != tb_fourcc("RGB "))
        refuse(-50, "qtfx_filter::init: Output frames of upstream filter must be of category RGB", __LINE__);
    qt_image_make_gworld(&work_gworld, out_info);
    qt_image_make_gworld(&source_gworld, out_info);
    for (size_t i = 0; i < effects.size(); ++i) {
        const qtfx_cfg_group& group = qtfx_config->index[i];
        // A skipped slot keeps sequence 0, which release_effects takes as nothing to end.
        if (!drawn(group))
            continue;
        qt_effect_description effect;
        if (int16_t code = qt_effects().describe(group.effect_type, &effect))
            refuse(code, "qtfx_filter::setup_effect_description: MakeImageDescriptionForEffect", __LINE__);
        // Filled in after describe, which is handed the whole description, and before begin uses
        // it.
        effect.width = out_info.width;
        effect.height = out_info.height;
        effect.vendor = group.vendor;
        effect.temporal_quality = effect.spatial_quality = 768;
        const std::vector<uint8_t>& params = qtfx_config->containers[i];
        // The handle goes straight into its slot, so if a later effect is refused, release_effects
        // can still end the sequences already opened.
        if (int16_t code = qt_effects().begin(effect, params.data(), int32_t(params.size()), work_gworld,
                                              drawing_mode(group), &effects[i].sequence))
            refuse(code, "qtfx_filter::setup_drawing: DecompressSequenceBeginS", __LINE__);
        if (int16_t code = qt_effects().new_source(effects[i].sequence, source_gworld, &effects[i].data_source))
            refuse(code, "qtfx_filter::setup_effect_source: CDSequenceNewDataSource", __LINE__);
    }
    // A negative duration is read as a large unsigned number: -1 becomes about 4.29e9, not a
    // negative length.
    track_length = static_cast<float>(static_cast<uint32_t>(get_duration()));
}

// Each effect starts from what the one before it drew: the work buffer is copied to the
// source buffer before every effect.
void qtfx_filter::do_filter(space_frame& dst, space_frame& /*src*/)
{
    qt_image_copy_frame_to_gworld(work_gworld, dst);
    const int32_t position = position_of(dst.get_time_value(), track_length);
    for (size_t i = 0; i < effects.size(); ++i) {
        const qtfx_cfg_group& group = qtfx_config->index[i];
        if (!drawn(group))
            continue;
        // For the first effect this brings in the new frame; otherwise the source buffer would
        // still hold a picture from the previous frame.
        if (int16_t code = video_copybits_plain(work_gworld, source_gworld))
            refuse(code, "qtfx_filter::do_filter", __LINE__);
        const std::vector<uint8_t>& params = qtfx_config->containers[i];
        if (int16_t code = qt_effects().frame_at(effects[i].sequence, effects[i].data_source, params.data(),
                                                 int32_t(params.size()), position, 100))
            refuse(code, "qtfx_filter::do_filter_effect: DecompressSequenceFrameWhen", __LINE__);
    }
    // Reached only when no effect failed, so a refusal leaves the frame's samples as they came in.
    qt_image_copy_gworld_to_frame(dst, work_gworld);
}
