#pragma once

#include "Artwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pelmoria
{
/** The About screen: a translucent dark card over the whole editor with the title, the
    version, the blender, a short description and the maker's lines. */
class AboutOverlay : public juce::Component
{
public:
    AboutOverlay();
    ~AboutOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Fades in over 300 ms (it starts clear). */
    void fadeIn();

    /** Fades out over 250 ms and calls `whenGone` once it has (after 300 ms). */
    void fadeOut (std::function<void()> whenGone);

    static juce::String makerNotice();
    static juce::String rightsLine();
    static juce::String webAddress();

    std::function<void()> onClose;
    juce::TextButton closeButton { "X" };
    ScaledArtwork image;
    juce::Font titleFont { juce::Font::getDefaultSansSerifFontName(), 28.0f, juce::Font::bold };
    juce::Font bodyFont { juce::Font::getDefaultSansSerifFontName(), "Regular", 18.0f };
    juce::Font smallFont { juce::Font::getDefaultSansSerifFontName(), "Regular", 14.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
} // namespace pelmoria
