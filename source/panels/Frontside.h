#pragma once

#include "editor/PluginView.h"

namespace pelmoria
{
/** The front face of the blender. */
class Frontside : public PluginView
{
public:
    explicit Frontside (Editor& editor);
    ~Frontside() override;

    juce::Image backgroundImage() override;
    void resized() override;
    void rebindToState() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Frontside)
};
} // namespace pelmoria
