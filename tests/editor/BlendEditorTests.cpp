// Blend to a reference in the editor: the reference is read on a thread of its own, the
// plug-in then listens to its input while the host plays, and the levels land as one undo
// step; a cancelled or failed blend changes nothing.

#include "DamagedAudio.h"
#include "MessageLoop.h"
#include "ProcessorTestUtils.h"
#include "analysis/BlenderVisualizer.h"
#include "editor/Editor.h"

#include <gtest/gtest.h>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
// Used both for the generated noise and for the WAV header, so the reference files and the audio
// the host plays share one rate with the prepared processor.
constexpr double rate = 48000.0;

/** Noise whose top is lifted by a first-order filter, or left white. */
juce::AudioBuffer<float> noise (double seconds, int seed, bool bright)
{
    juce::AudioBuffer<float> buffer (2, (int) (seconds * rate));
    juce::Random random (seed);
    float previous = 0.0f;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Scaling by 0.3 keeps white samples within ±0.3 and bright ones within ±0.57, so the
        // 24-bit file never clips.
        const float white = 0.3f * (2.0f * random.nextFloat() - 1.0f);
        // Subtracting 0.9 times the previous white sample is a first difference. Its gain is 1 -
        // 0.9 = 0.1 at DC and 1 + 0.9 = 1.9 at half the rate, which tilts the top up by about 25.6
        // dB.
        const float x = bright ? white - 0.9f * previous : white;
        // This stores the white sample, not x, so the filter has no feedback and cannot grow.
        previous = white;
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }

    return buffer;
}

juce::File writeWav (const juce::AudioBuffer<float>& audio)
{
    auto file = juce::File::createTempFile (".wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

class BlendInTheEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = makePrepared (rate);
        // The editor is owned by the fixture, so TearDown must destroy it explicitly.
        editor.reset (static_cast<Editor*> (processor->createEditorIfNeeded()));
    }

    void TearDown() override
    {
        // The editor goes before the processor it belongs to, because JUCE expects an editor to be
        // deleted before its processor.
        editor.reset();
        processor.reset();

        for (auto& f : files)
            f.deleteFile();
    }

    juce::File reference (const juce::AudioBuffer<float>& audio)
    {
        // Every file is kept in `files` so that TearDown deletes it once both objects are gone.
        files.add (writeWav (audio));
        return files.getLast();
    }

    /** Runs the message loop until the session reaches a stage, or the time is up. */
    bool waitFor (BlendSession::Stage stage, int milliseconds = 10000)
    {
        for (int waited = 0; waited < milliseconds; waited += 20)
        {
            // The stage is polled every 20 ms, so the default 10000 ms gives up after 500 polls. A
            // timeout returns false and leaves each caller to decide whether that fails the test.
            if (processor->getBlendSession().getStatus().stage == stage)
                return true;

            runMessageLoop (20);
        }

        return false;
    }

    /** The host plays audio through the processor, at about ten times real time. */
    void play (const juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += 512)
        {
            const int n = std::min (512, audio.getNumSamples() - start);
            // A fresh two-channel block means processBlock never writes into the caller's audio.
            juce::AudioBuffer<float> block (2, n);

            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, audio, c, start, n);

            processor->processBlock (block, midi);

            // Blocks 9, 19, 29 and so on run the loop for 10 ms. Every 5120 samples (about 107 ms
            // at 48 kHz) the loop runs for 10 ms, which is where the speed of about ten times real
            // time comes from.
            if ((start / 512) % 10 == 9)
                runMessageLoop (10);
        }
    }

    std::array<float, 24> levels()
    {
        std::array<float, 24> l {};

        // The 24 plain band values are compared whole, so any band that moves shows up as a
        // difference.
        for (int k = 0; k < 24; ++k)
            l[(size_t) k] = plainValue (*processor, ids::bandLevel (k));

        return l;
    }

    bool menuItemEnabled (int id)
    {
        const auto menu = editor->buildContextMenu();

        // The second argument also walks submenus. An item that is not found reads as disabled.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;

        return false;
    }

    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
    juce::Array<juce::File> files;
};
} // namespace

TEST_F (BlendInTheEditor, ListensThenAppliesTheLevelsAsOneUndoStep)
{
    // Band 4 is set to a non-zero value, so the later undo has something other than zero to
    // restore.
    setParameter (*processor, ids::bandLevel (3), 2.0f);
    runMessageLoop (600); // the tree takes the host's value in
    const auto before = levels();

    editor->startBlend (juce::Array<juce::File> { reference (noise (8.0, 1, true)) });
    ASSERT_TRUE (waitFor (BlendSession::Stage::listening)) << processor->getBlendSession().getStatus().problem;
    EXPECT_FALSE (menuItemEnabled (Editor::applyBlendItem)) << "nothing heard yet";
    EXPECT_TRUE (menuItemEnabled (Editor::cancelBlendItem));

    // Four seconds of input are not yet enough for the session to allow an apply.
    play (noise (4.0, 2, false));
    runMessageLoop (400);
    EXPECT_TRUE (editor->getVisualizer()->getStatus().contains ("listening")) << editor->getVisualizer()->getStatus();
    EXPECT_FALSE (processor->getBlendSession().getStatus().canApply());

    play (noise (8.0, 3, false));

    // By now 12 seconds have been played, and the session gets up to 3 more seconds to catch up.
    for (int waited = 0; waited < 3000 && ! processor->getBlendSession().getStatus().canApply(); waited += 20)
        runMessageLoop (20);

    ASSERT_TRUE (processor->getBlendSession().getStatus().canApply()) << processor->getBlendSession().getStatus().secondsHeard;
    EXPECT_TRUE (menuItemEnabled (Editor::applyBlendItem));

    // The session goes on taking in what was played until it has heard all of it: wait
    // for that, so the levels applied are the ones looked at here.
    for (double heard = -1.0; heard != processor->getBlendSession().getStatus().secondsHeard;)
    {
        heard = processor->getBlendSession().getStatus().secondsHeard;
        runMessageLoop (300);
    }

    const auto expected = processor->getBlendSession().fit();
    ASSERT_TRUE (expected.succeeded()) << expected.problem;

    editor->handleMenuResult (Editor::applyBlendItem);
    const auto after = levels();

    for (int k = 0; k < 24; ++k)
        EXPECT_NEAR (after[(size_t) k], expected.levels[(size_t) k], 0.11f) << "band " << k + 1;

    EXPECT_GT (after[23], after[6]) << "a brighter reference lifts the top against the lows";
    EXPECT_EQ (processor->getBlendSession().getStatus().stage, BlendSession::Stage::idle) << "applied, the blend is over";
    EXPECT_FALSE (processor->getBlendCapture().isArmed());
    EXPECT_TRUE (editor->getVisualizer()->getStatus().isEmpty());

    // A single undo must restore every band, including band 4 at 2.0.
    processor->getUndoManager().undo();
    EXPECT_EQ (levels(), before) << "one undo takes every level back";
}

TEST_F (BlendInTheEditor, CancelLeavesEverythingAsItWas)
{
    const auto before = levels();
    editor->startBlend (juce::Array<juce::File> { reference (noise (4.0, 1, true)) });
    ASSERT_TRUE (waitFor (BlendSession::Stage::listening));
    play (noise (2.0, 2, false));

    editor->handleMenuResult (Editor::cancelBlendItem);
    EXPECT_EQ (processor->getBlendSession().getStatus().stage, BlendSession::Stage::idle);
    EXPECT_FALSE (processor->getBlendCapture().isArmed());
    EXPECT_FALSE (menuItemEnabled (Editor::applyBlendItem));
    EXPECT_EQ (levels(), before);
}

TEST_F (BlendInTheEditor, AReferenceThatCannotBeMatchedIsRefusedWithAMessage)
{
    juce::AudioBuffer<float> silence (2, (int) (2 * rate));
    silence.clear();
    // A temp file with text in place of audio.
    files.add (juce::File::createTempFile (".wav"));
    const auto notAudio = files.getLast();
    notAudio.replaceWithText ("not audio");

    files.add (juce::File::createTempFile (".wav"));
    const auto tooManyChannels = files.getLast();
    // A damaged header claiming 32767 channels.
    const auto damaged = test::damaged::wavWithChannels (32767);
    tooManyChannels.replaceWithData (damaged.getData(), damaged.getSize());

    for (const auto& [file, says] : { std::pair { reference (silence), "silent" }, std::pair { notAudio, "not an audio file" },
                                      std::pair { tooManyChannels, "32767 channels" } })
    {
        const auto before = levels();
        editor->startBlend (juce::Array<juce::File> { file });
        // The return value is ignored here. On a timeout, the banner and stage checks below fail
        // instead.
        waitFor (BlendSession::Stage::failed, 5000);
        runMessageLoop (600); // the editor notices

        EXPECT_EQ (editor->getNoticeBanner().getKind(), NoticeBanner::Kind::error);
        EXPECT_TRUE (editor->getNoticeBanner().getMessage().contains (says)) << editor->getNoticeBanner().getMessage();
        // A failed blend returns the session to idle, so the next file in the loop can start a
        // fresh blend.
        EXPECT_EQ (processor->getBlendSession().getStatus().stage, BlendSession::Stage::idle);
        EXPECT_EQ (levels(), before);
    }
}
