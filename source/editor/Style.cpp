/*
 * Draws the blender's lamp bezels and jewels, and gives every popup menu the editor opens its own
 * look: a graded brown body with a light top edge and a dark bottom edge, 32-pixel rows with a
 * drawn tick and submenu arrow, bold section headers and filled scroll arrows. The constructor
 * sets the menu colours once, and the drawing methods mostly read them back with findColour. The
 * outline is the exception: it comes straight from its constant. The ...WithOptions overrides that
 * have a plain counterpart forward to it, so menus drawn by either framework path look the same.
 */
#include "Style.h"

namespace pelmoria
{
namespace
{
// Mitred corners and butt ends keep the tick, the submenu arrow and the scroll arrows pointed at
// their corners and squared off at their ends.
juce::PathStrokeType mitredStroke (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}
} // namespace

juce::Rectangle<float> Style::drawLampBezel (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The shorter side sets the size, so the bezel is always a circle. For a 40 by 30 area: bezel
    // 29 across (half a pixel off each side), groove 4.2 further in (20.6 across), glass 1.5
    // further in (17.6 across).
    const auto size = std::min (area.getWidth(), area.getHeight());
    const auto bezel = area.withSizeKeepingCentre (size, size).reduced (0.5f);

    // Chrome, lit from the top left, with a dark groove inside.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f4f2), bezel.getX(), bezel.getY(),
                                             juce::Colour (0xff5c5c5c), bezel.getRight(), bezel.getBottom(), false));
    // The dark 0.8-pixel ring is drawn over the fill's edge, outlining the chrome.
    g.fillEllipse (bezel);
    g.setColour (juce::Colour (0xff1c1c1c));
    g.drawEllipse (bezel, 0.8f);

    // Groove and glass are inset in proportion to the size, so lamps of any size keep the same
    // look.
    const auto groove = bezel.reduced (size * 0.14f);
    g.setColour (juce::Colour (0xff2a1a0c));
    g.fillEllipse (groove);
    return groove.reduced (size * 0.05f);
}

void Style::drawJewel (juce::Graphics& g, juce::Rectangle<float> jewel, juce::Colour inner, juce::Colour outer,
                       juce::Point<float> light, float glintAlpha)
{
    // This is a radial gradient (the last argument is true). Its radius is the distance from
    // `light` to the jewel's lower right corner, and beyond that the fill stays `outer`.
    g.setGradientFill (juce::ColourGradient (inner, light.x, light.y, outer, jewel.getRight(), jewel.getBottom(), true));
    g.fillEllipse (jewel);

    g.setColour (juce::Colours::white.withAlpha (glintAlpha));
    // The glint sits 22 % in and 14 % down from the jewel's top left, 28 % wide and 18 % tall, so
    // it scales with the glass.
    g.fillEllipse (jewel.getX() + jewel.getWidth() * 0.22f, jewel.getY() + jewel.getHeight() * 0.14f,
                   jewel.getWidth() * 0.28f, jewel.getHeight() * 0.18f);
}

Style::Style()
{
    // The scheme must come first: it sets the PopupMenu colours along with all the others, so
    // overrides made before it would be replaced.
    setColourScheme (juce::LookAndFeel_V4::getDarkColourScheme());

    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (menuBackground));
    setColour (juce::PopupMenu::textColourId, juce::Colour (menuText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (menuHighlight));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (menuHighlightedText));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (menuHeaderText));
}

Style::~Style() = default;

void Style::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto c = findColour (juce::PopupMenu::backgroundColourId);
    const auto w = (float) width, h = (float) height;

    // The top-to-bottom gradient runs slightly brighter at the top, the plain colour at 30 %,
    // darker at 60 % and darkest at the bottom, which gives the embossed body.
    juce::ColourGradient body (c.brighter (0.05f), 0.0f, 0.0f, c.darker (0.2f), 0.0f, h, false);
    body.addColour (0.3, c);
    body.addColour (0.6, c.darker (0.1f));
    g.setGradientFill (body);
    g.fillRect (0.0f, 0.0f, w, h);

    // A one-pixel highlight runs along the top and a shadow along the bottom, then the outline
    // goes over all four edges at half opacity.
    g.setColour (juce::Colour (0xff3e2d1e).withAlpha (0.3f));
    g.fillRect (0, 0, width, 1);

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRect (0, height - 1, width, 1);

    g.setColour (juce::Colour (menuOutline).withAlpha (0.5f));
    g.drawRect (0, 0, width, height, 1);
}

void Style::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    drawPopupMenuBackground (g, width, height);
}

void Style::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                               bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                               bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                               const juce::Drawable*, const juce::Colour* textColourToUse)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        // For a 10-pixel row, top = 4: one light pixel at row 4 and one darker at row 5. The two
        // min() calls shrink `first` and `second` so neither line goes below the row's height.
        const int height = std::max (h, 0);
        const int top = std::min (height, height / 2 - 1);
        const auto light = findColour (juce::PopupMenu::backgroundColourId).brighter (0.1f);
        const int first = std::min (height - top, 1);

        g.setColour (light);
        g.fillRect (x + 5, y + top, std::max (w - 10, 0), first);

        const int second = std::min (height - top - first, 1);

        if (second > 0)
        {
            g.setColour (light.darker (0.4f));
            g.fillRect (x + 5, y + top + first, std::max (w - 10, 0), second);
        }

        return;
    }

    // An explicit item colour wins over the scheme's text colours.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse
                          : findColour (isHighlighted ? juce::PopupMenu::highlightedTextColourId
                                                      : juce::PopupMenu::textColourId);

    // Only enabled, highlighted rows get the band: a vertical gradient one pixel in from each
    // side, with a brighter one-pixel line along its top.
    if (isHighlighted && isActive)
    {
        const auto hc = findColour (juce::PopupMenu::highlightedBackgroundColourId);
        g.setGradientFill (juce::ColourGradient (hc.brighter (0.1f), 0.0f, (float) y,
                                                 hc.darker (0.1f), 0.0f, (float) (y + h), false));
        g.fillRect (x + 1, y, std::max (w - 2, 0), std::max (h, 0));
        g.setColour (hc.brighter (0.2f));
        g.fillRect (x + 1, y + 1, w - 2, 1);
    }

    // The text box keeps 20 pixels free on the left and 24 on the right, so a 200-wide row gives a
    // box 156 wide starting at x + 20. A submenu row uses w - 16 as the width instead.
    const int left = x + std::min (w, 20);
    const int remaining = w - std::min (w, 20);
    juce::Rectangle<int> textBox (left, y + 3,
                                  hasSubMenu ? w - 16 : std::max (remaining - std::min (remaining, 24), 0),
                                  std::max (h - 6, 0));

    // Disabled items draw their marks at half opacity and their text at 60 % of its alpha.
    const float markAlpha = isActive ? 1.0f : 0.5f;

    if (hasSubMenu)
    {
        const float midY = (float) (y + h / 2);
        juce::Path arrow;
        // The arrow is a right-pointing chevron 7 pixels wide and 6 tall, centred on the row's
        // middle, 7 to 14 pixels from the right edge.
        arrow.startNewSubPath ((float) (x + w - 14), midY - 3.0f);
        arrow.lineTo ((float) (x + w - 7), midY);
        arrow.lineTo ((float) (x + w - 14), midY + 3.0f);
        g.setColour (textColour.withAlpha (markAlpha));
        g.strokePath (arrow, mitredStroke (1.0f));
    }

    if (isTicked)
    {
        juce::Path tick;
        // The tick uses fixed points (3 to 13 across, 4 to 13 down), not offset by the area's x
        // and y. setLeft then moves the text's left edge 18 further right while its right edge
        // stays, so the box narrows by 18.
        tick.startNewSubPath (3.0f, 9.0f);
        tick.lineTo (7.0f, 13.0f);
        tick.lineTo (13.0f, 4.0f);
        g.setColour (textColour.withAlpha (markAlpha));
        g.strokePath (tick, mitredStroke (2.0f));
        textBox.setLeft (textBox.getX() + 18);
    }

    g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.6f));
    g.setFont (getPopupMenuFont());
    // The text is held to one line: if it is too long for the box, it is squeezed or cut short
    // with an ellipsis rather than wrapped.
    g.drawFittedText (text, textBox, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Shortcut text is drawn at three quarters of the menu font's height, right-aligned within
        // the row's right half.
        auto font = getPopupMenuFont();
        font.setHeight (font.getHeight() * 0.75f);
        g.setFont (font);
        g.drawText (shortcutKeyText, juce::Rectangle<int> (x + w / 2, y, std::max (w - w / 2, 0), h),
                    juce::Justification::centredRight, true);
    }
}

void Style::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                          const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    // A default-constructed Colour means the item set no colour of its own, so null is passed on
    // and the scheme's colours apply.
    const auto* colour = item.colour != juce::Colour() ? &item.colour : nullptr;

    drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, isHighlighted, item.isTicked,
                       item.subMenu != nullptr, item.text, item.shortcutKeyDescription, nullptr, colour);
}

void Style::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    const auto colour = findColour (juce::PopupMenu::headerTextColourId);
    g.setColour (colour);
    // Headers are bold menu-font text indented 12 pixels, underlined by a faint one-pixel rule 8
    // pixels in from each side and 2 pixels above the bottom.
    g.setFont (getPopupMenuFont().withStyle (juce::Font::bold));
    g.drawText (sectionName, area.getX() + 12, area.getY(), std::max (area.getWidth() - 12, 0), area.getHeight(),
                juce::Justification::centredLeft, true);

    g.setColour (colour.withAlpha (0.3f));
    g.fillRect (area.getX() + 8, area.getBottom() - 2, area.getWidth() - 16, 1);
}

void Style::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    drawPopupMenuSectionHeader (g, area, sectionName);
}

juce::Font Style::getPopupMenuFont()
{
    // A fixed sans-serif regular face of height 15, used for items and, made bold, for headers.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 15.0f);
}

void Style::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto w = (float) width, h = (float) height;
    const auto text = findColour (juce::PopupMenu::textColourId);

    juce::Path arrow;

    // The up arrow has its apex at 30 % of the height and its base at 60 %, spanning 30 to 70 % of
    // the width. The down arrow mirrors it, with its apex at 70 % and its base at 40 %.
    if (isScrollUpArrow)
        arrow.addTriangle (0.5f * w, 0.3f * h, 0.3f * w, 0.6f * h, 0.7f * w, 0.6f * h);
    else
        arrow.addTriangle (0.5f * w, 0.7f * h, 0.3f * w, 0.4f * h, 0.7f * w, 0.4f * h);

    // The arrow is filled with a vertical gradient over the full height, then outlined in a
    // brighter, translucent stroke.
    g.setGradientFill (juce::ColourGradient (text.brighter (0.2f), 0.0f, 0.0f, text.darker (0.1f), 0.0f, h, false));
    g.fillPath (arrow);

    g.setColour (text.brighter (0.4f).withAlpha (0.4f));
    g.strokePath (arrow, mitredStroke (1.0f));
}

void Style::drawPopupMenuUpDownArrowWithOptions (juce::Graphics& g, int width, int height, bool isScrollUpArrow,
                                                 const juce::PopupMenu::Options&)
{
    drawPopupMenuUpDownArrow (g, width, height, isScrollUpArrow);
}

void Style::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                       int& idealWidth, int& idealHeight)
{
    // Starts from the base class's size, so separators keep its height. Every other row gets a
    // fixed 32 pixels, whatever the standard height.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    if (! isSeparator)
    {
        idealHeight = 32;

        // Room for the text as drawPopupMenuItem lays it out (20 on the left, 24 on the right)
        // and for a tick, which moves it 18 further right: a short ticked item ("100 %")
        // would otherwise be cut short.
        idealWidth += 22;
    }
}

void Style::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                  int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&)
{
    getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

juce::Component* Style::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // The menu window goes into whatever parent the options name, passed on unchanged.
    return options.getParentComponent();
}

void Style::preparePopupMenuWindow (juce::Component& newWindow)
{
    // Only windows that are ResizableWindows get the drop shadow; any other component is left as
    // it is.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (&newWindow))
        window->setDropShadowEnabled (true);
}

// Menus scale with the component they were opened from, so a menu opened from a scaled editor is
// scaled with it.
bool Style::shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&) { return true; }

// Three pixels of padding between the menu's edge and its items keep the rows clear of the
// one-pixel edge lines.
int Style::getPopupMenuBorderSize() { return 3; }

int Style::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) { return getPopupMenuBorderSize(); }

void Style::drawPopupMenuColumnSeparatorWithOptions (juce::Graphics& g, const juce::Rectangle<int>& bounds,
                                                     const juce::PopupMenu::Options&)
{
    // Fills the separator's bounds in translucent black. With the width below set to 0, no space
    // is set aside for it between columns.
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (bounds);
}

int Style::getPopupMenuColumnSeparatorWidthWithOptions (const juce::PopupMenu::Options&) { return 0; }
} // namespace pelmoria
