#pragma once

#include <string>
#include <vector>

namespace pelmoria::bench
{
struct Ratio
{
    std::string label, measured, reference;
};

/** Ratios the benchmark run reports at its end, in order; the last is the headline. */
inline std::vector<Ratio>& ratios()
{
    static std::vector<Ratio> list;
    return list;
}

struct RegisterRatio
{
    RegisterRatio (std::string label, std::string measured, std::string reference, bool headline = false)
    {
        Ratio r { std::move (label), std::move (measured), std::move (reference) };
        auto& list = ratios();
        list.insert (headline ? list.end() : list.begin(), std::move (r));
    }
};
} // namespace pelmoria::bench
