#pragma once

#include "editor/PluginView.h"

namespace pelmoria
{
/** The back face of the blender. */
class Backside : public PluginView
{
public:
    explicit Backside (Editor& editor);
    ~Backside() override;

    juce::Image backgroundImage() override;
    void resized() override;
    void rebindToState() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Backside)
};
} // namespace pelmoria
