// Particle system descriptions: the parameter sheet of a ".particles" file,
// its reader and writer, the script option names, and the asset that shares
// one sheet among every emitter using the same file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets/asset.h"

namespace mengine {

class AssetManager;
class MImageAsset;

// The folder particle files and their pictures live in.
constexpr const char* kParticleFolder = "data/_interface/particles";

// A value that moves from a start range to an end range: the "from" pair at
// the start of an emission (or of a particle's life), the "to" pair at its
// end.
struct ParticleRange {
    float fromMin = 0, fromMax = 0, toMin = 0, toMax = 0;
};

// Options with a meaning (the other letters are kept and written back).
enum ParticleOptionBit : uint32_t {
    ParticleKeepAspect = 1u << ('A' - 'A'),
    ParticleAbsolute = 1u << ('B' - 'A'),
    ParticleOwnerAngle = 1u << ('G' - 'A'),
    ParticleOwnAlpha = 1u << ('I' - 'A'),
    ParticleTextures = 1u << ('R' - 'A'),
    ParticleOwnerScale = 1u << ('S' - 'A'),
};

enum ParticleShape : int32_t {
    ParticleShapeBox = 0,
    ParticleShapeRing = 1,
    ParticleShapeArea = 2,
};

// Times are ticks, velocities pixels per tick, wind pixels per tick²,
// colours 0..1, angles degrees, sizes pixels.
struct ParticleSheet {
    MImageAsset* image = nullptr;
    int32_t blend = 0;  // 0 alpha, 1 additive, 2 modulate
    int32_t startTimeMin = 0, startTimeMax = 0;
    int32_t emitTime = 100;
    int32_t cycleTime = 0;
    float emitRateMin = 10, emitRateMax = 10;  // emissions per second
    float perEmissionMin = 1, perEmissionMax = 1;
    int32_t total = 0;  // 0: no limit
    int32_t shape = ParticleShapeBox;
    float sizeXMax = 0, sizeXMin = 0, sizeYMax = 0, sizeYMin = 0;  // emitter size
    ParticleRange direction, velocity;
    float windX = 0, windY = 0;
    int32_t lifeMin = 100, lifeMax = 100;
    float red[2] = {1, 1}, green[2] = {1, 1}, blue[2] = {1, 1}, alpha[2] = {1, 1};
    float fadeIn = 0.25f, fadeOut = 0.25f;  // shares of a particle's life
    ParticleRange sizeX, sizeY, angle;
    uint32_t options = 0;  // bit n: option letter 'A' + n
    std::vector<MImageAsset*> textures;
    bool loaded = false;

    bool has(uint32_t option) const { return (options & option) != 0; }
};

// Reads a particle file's text into the sheet: the options are cleared and
// the sheet marked loaded; every other parameter keeps its value unless a
// line sets it. path names the file in messages; images are registered with
// manager (none: the running engine's) but not acquired.
void readParticleText(ParticleSheet& sheet, std::string_view text, const std::string& path,
                      AssetManager* manager = nullptr);

// The file text the sheet is written back as (every line end CR LF).
std::string particleFileText(const ParticleSheet& sheet);

// The 75 script names of set_ps_option and get_ps_option, in script units
// (seconds, per-second wind, colours 0..255). Set refuses a value that is
// not finite; both give false for a name that is no option.
bool setParticleOption(ParticleSheet& sheet, std::string_view name, double value);
bool getParticleOption(const ParticleSheet& sheet, std::string_view name, double& value);
// Every option name, in table order.
std::vector<std::string_view> particleOptionNames();

class MParticleSystemAsset : public MAsset {
public:
    MParticleSystemAsset(std::string path, AssetManager* manager);
    ~MParticleSystemAsset() override;

    // Reads the file through the archives (a missing or empty file leaves
    // the asset not loaded) and takes its pictures.
    bool load() override;
    // Gives back the pictures; the parameters stay.
    void freePayload() override;
    bool isLoaded() const override { return sheet.loaded; }

    // Parses text as if it were the file (tests, tools).
    void loadFromText(std::string_view text);
    // After the sheet's pictures changed while loaded: holds the new ones,
    // gives back the old.
    void holdImages();

    ParticleSheet sheet;

private:
    void releaseImages();
    AssetManager* manager_;
    std::vector<MImageAsset*> held_;
};

// Found or created under the path and acquired immediately (loaded at once).
MParticleSystemAsset* getParticleSystem(AssetManager& manager, const std::string& path);

// Writes the sheet to a file of the file system through a temporary file
// and rename; false (reported) on failure.
bool saveParticleFile(const ParticleSheet& sheet, const std::string& fileSystemPath);

}  // namespace mengine
