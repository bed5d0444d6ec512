#include "editor/curve.h"

#include "core/parameters.h"
#include "engine/float_environment.h"

#include <cmath>

namespace ostrelline::editor {

ResponseCurve responseCurve(const float (&values)[4], double sampleRate)
{
    FloatEnvironmentScope environment;
    float drawn[4];
    for (int band = 0; band < 4; ++band)
        drawn[band] =
            std::isnan(values[band]) ? core::kNeutralValue : core::clampToRange(values[band], core::kParameters[band]);
    ResponseCurve curve;
    curve.coefficients = computeCoefficients(sampleRate, drawn[0], drawn[1], drawn[2], drawn[3]);
    curve.splits = splitFrequencies(curve.coefficients, sampleRate);
    curve.frequencies = responseFrequencies(sampleRate);
    curve.db = magnitudeDb(cascadeImpulse(curve.coefficients, sampleRate), sampleRate, curve.frequencies);
    return curve;
}

} // namespace ostrelline::editor
