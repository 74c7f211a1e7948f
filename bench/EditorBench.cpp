// The cost of the editor's animation: one frame of the visualiser (a spectrum frame in,
// then painting), at the feed's 24 frames a second, as a share of one core.

#include "BenchRatios.h"

#include "analysis/BlenderVisualizer.h"
#include "core/settings/ParameterIDs.h"
#include "core/Processor.h"
#include "editor/Editor.h"

#include <benchmark/benchmark.h>

namespace
{
/** A spectrum frame with something in every range, as music gives. */
pelmoria::VizData::Frame musicLikeFrame (int frameNumber)
{
    pelmoria::VizData::Frame f {};
    juce::Random random (frameNumber);

    for (int k = 0; k < pelmoria::VizData::fftSize; ++k)
        f[(size_t) k] = 40.0f / (1.0f + (float) k * 0.05f) * (0.5f + random.nextFloat());

    return f;
}

struct EditorFixture
{
    EditorFixture()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.getParameterState().getParameter (pelmoria::ids::turboEnabled)->setValueNotifyingHost (1.0f);
        editor.reset (static_cast<pelmoria::Editor*> (processor.createEditorIfNeeded()));
        visualizer = editor->getVisualizer();

        for (int i = 0; i < 8; ++i)
            frames.push_back (musicLikeFrame (i));

        // Warm up: bubbles in place, images decoded and scaled once.
        for (const auto& f : frames)
            visualizer->renderVisualization (f);
    }

    pelmoria::Processor processor;
    std::unique_ptr<pelmoria::Editor> editor;
    pelmoria::BlenderVisualizer* visualizer = nullptr;
    std::vector<pelmoria::VizData::Frame> frames;
};

// Worst case: the whole editor painted every frame.
void wholeEditorFrame (benchmark::State& state)
{
    EditorFixture f;
    juce::Image canvas (juce::Image::ARGB, f.editor->getWidth(), f.editor->getHeight(), true);
    size_t n = 0;

    for (auto _ : state)
    {
        f.visualizer->prepareVisualization (f.frames[n % f.frames.size()]);
        f.visualizer->renderVisualization (f.frames[n++ % f.frames.size()]);
        juce::Graphics g (canvas);
        f.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (canvas.getPixelAt (300, 150));
    }
}

// What the framework repaints when the visualiser asks for it: the liquid's area of the
// editor, with the face under it, the liquid, and the artwork over it; at the size the
// benchmark's argument gives (percent).
void frontFaceIdleFrame (benchmark::State& state)
{
    EditorFixture f;
    f.editor->setSizePercent ((int) state.range (0));
    juce::Image canvas (juce::Image::ARGB, f.editor->getWidth(), f.editor->getHeight(), true);
    const auto area = f.editor->getLocalArea (f.visualizer, f.visualizer->getLiquidArea()).getIntersection (f.editor->getLocalBounds());
    f.editor->paintEntireComponent (*std::make_unique<juce::Graphics> (canvas), true); // caches at this size
    size_t n = 0;

    for (auto _ : state)
    {
        f.visualizer->prepareVisualization (f.frames[n % f.frames.size()]);
        f.visualizer->renderVisualization (f.frames[n++ % f.frames.size()]);
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        f.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (canvas.getPixelAt (300, 150));
    }
}
} // namespace

BENCHMARK (wholeEditorFrame)->Name ("editor_frame/whole_editor")->Unit (benchmark::kMillisecond);
BENCHMARK (frontFaceIdleFrame)->Name ("editor_frame/front_face_idle")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

static const pelmoria::bench::RegisterShare wholeShare { "whole editor painted every frame, 24 frames/s", "editor_frame/whole_editor", 24.0 };
static const pelmoria::bench::RegisterShare idleShare { "front face idle with audio playing, 24 frames/s", "editor_frame/front_face_idle/100", 24.0 };
static const pelmoria::bench::RegisterShare idleShare200 { "front face idle with audio playing at 200 %, 24 frames/s", "editor_frame/front_face_idle/200", 24.0 };
static const pelmoria::bench::RegisterRatio zoomRatio { "front face idle at 200 % / at 100 % (four times the pixels)", "editor_frame/front_face_idle/200", "editor_frame/front_face_idle/100" };
static const pelmoria::bench::RegisterRatio idleRatio { "front face idle / whole editor painted", "editor_frame/front_face_idle/100", "editor_frame/whole_editor" };
