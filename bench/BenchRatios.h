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
/** A per-call cost reported as a share of one core at a rate (calls per second). */
struct Share
{
    std::string label, measured;
    double perSecond;
    std::string unit = "frame"; // what one call does
};

inline std::vector<Share>& shares()
{
    static std::vector<Share> list;
    return list;
}

struct RegisterShare
{
    RegisterShare (std::string label, std::string measured, double perSecond, std::string unit = "frame")
    {
        shares().push_back ({ std::move (label), std::move (measured), perSecond, std::move (unit) });
    }
};
} // namespace pelmoria::bench
