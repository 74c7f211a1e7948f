#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
/** The editor's look-and-feel: the framework's V4 dark scheme, with popup menus in a
    warm, slightly embossed brown that matches the wooden blender. One per module,
    shared by every open editor. */
class Style : public juce::LookAndFeel_V4
{
public:
    /** The cream of the editor's text on dark wood: menus, tooltips, notices, labels. */
    static constexpr juce::uint32 creamText = 0xffeadac4;

    static constexpr juce::uint32 menuBackground = 0xff2a1f16;
    static constexpr juce::uint32 menuText = creamText;
    static constexpr juce::uint32 menuHighlight = 0xff8b5d33;
    static constexpr juce::uint32 menuHighlightedText = 0xfff8efe4;
    static constexpr juce::uint32 menuHeaderText = 0xffb08d5b;
    static constexpr juce::uint32 menuOutline = 0xff634b33;

    Style();
    ~Style() override;

    /** Draws the chrome bezel and dark groove every lamp of the blender sits in, as large
        a circle as `area` holds, and returns the area of the glass inside. */
    static juce::Rectangle<float> drawLampBezel (juce::Graphics&, juce::Rectangle<float> area);

    /** Fills a lamp's glass (`jewel`, as drawLampBezel returns it) as lit from inside:
        `inner` at the point `light`, fading to `outer` at the glass's lower right edge, and
        a glint of white at `glintAlpha` on its upper left. */
    static void drawJewel (juce::Graphics&, juce::Rectangle<float> jewel, juce::Colour inner, juce::Colour outer,
                           juce::Point<float> light, float glintAlpha);

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void drawPopupMenuUpDownArrowWithOptions (juce::Graphics&, int width, int height, bool isScrollUpArrow,
                                              const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                               int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    bool shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;
    void drawPopupMenuColumnSeparatorWithOptions (juce::Graphics&, const juce::Rectangle<int>& bounds,
                                                  const juce::PopupMenu::Options&) override;
    int getPopupMenuColumnSeparatorWidthWithOptions (const juce::PopupMenu::Options&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Style)
};
} // namespace pelmoria
