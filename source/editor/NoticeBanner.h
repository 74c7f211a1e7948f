#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
/** A message strip across the top of the editor, for what the user needs to read (a
    settings file that could not be loaded, one that was saved). It stays until it is
    clicked or a few seconds have passed; errors stay longer. */
class NoticeBanner : public juce::Component, private juce::Timer
{
public:
    enum class Kind { info, error };

    NoticeBanner();
    ~NoticeBanner() override;

    void show (const juce::String& message, Kind kind);
    void dismiss();

    const juce::String& getMessage() const noexcept { return message; }
    Kind getKind() const noexcept { return kind; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;

    juce::String message;
    Kind kind = Kind::info;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeBanner)
};
} // namespace pelmoria
