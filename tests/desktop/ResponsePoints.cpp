// Prints the band stage's exact response in dB, at a sample rate, with one band lifted or cut
// and the others at 0 dB, at each frequency given: what the desktop device's test expects to
// measure through PipeWire. Usage: pelmoria_response_points RATE BAND DB HZ...  (BAND 1-24)

#include "core/dsp/CascadeResponse.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: pelmoria_response_points RATE BAND DB HZ...\n");
        return 2;
    }

    const int band = std::atoi (argv[2]);

    if (band < 1 || band > pelmoria::CascadeResponse::numBands)
        return 2;

    std::array<float, pelmoria::CascadeResponse::numBands> gains;
    gains.fill (1.0f);
    gains[(size_t) band - 1] = std::pow (10.0f, std::strtof (argv[3], nullptr) / 20.0f);

    std::vector<double> frequencies;

    for (int i = 4; i < argc; ++i)
        frequencies.push_back (std::strtod (argv[i], nullptr));

    const pelmoria::CascadeResponse response (std::strtod (argv[1], nullptr));

    for (const auto decibels : response.decibels (gains, frequencies))
        std::printf ("%.3f ", decibels);

    std::printf ("\n");
    return 0;
}
