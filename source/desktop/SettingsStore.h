#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelmoria
{
class Processor;
}

namespace pelmoria::desktop
{
/** The program's settings between runs: the same document as the editor's Save Settings,
    loaded at start and written whenever the state has changed. A file is replaced only by
    a complete one that has reached the disk (written beside it, flushed, then renamed over
    it, and the rename flushed), so a crash or a power cut leaves the old file or the new
    one, never a part of either. */
class SettingsStore : private juce::AudioProcessorListener
{
public:
    SettingsStore (Processor& processor, juce::File file);
    ~SettingsStore() override;

    /** $XDG_CONFIG_HOME/Pelmoria/desktop.xml, or ~/.config/Pelmoria/desktop.xml. */
    static juce::File defaultFile();

    const juce::File& getFile() const noexcept { return file; }

    /** Applies the file when there is one. Returns an empty string, or what was wrong with
        it (the state is then unchanged, and the file is kept until the state changes). */
    juce::String load();

    /** Writes the state, when it differs from what was last loaded or written, if the
        processor has reported a change since the last call or when `lookAnyway` (for
        changes no parameter reports, such as a compare slot copied). Returns an empty
        string, or what failed. Message thread. */
    juce::String poll (bool lookAnyway);

private:
    juce::String saveIfChanged();
    juce::String save();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { changed.store (true); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { changed.store (true); }

    Processor& processor;
    juce::File file;
    juce::MemoryBlock lastState;
    std::atomic<bool> changed { false };
};
} // namespace pelmoria::desktop
