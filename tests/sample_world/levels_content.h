#pragma once

// The content of the sample levels: the shared classes, every level's placed objects and paths,
// the object banks the classes name, and the recorded demonstration.

#include "sample_world/levels_catalogue.h"
#include "sample_world/levels_terrain.h"
#include "writers/content_writer.h"
#include "writers/demo_writer.h"

#include <vector>

namespace kavel {

struct SampleWorld;

// Every GAF bank that a class of the sample content names.
void addSampleObjectBanks(SampleWorld& world);

// The whole content set of one level; `next` is where its lift leads.
ContentSetBuilder sampleLevelContent(const SampleLevelSpec& sheet, const SampleLevelSpec& next,
                                     const TerrainPlan& plan);

// A short drive on the demonstration level: turns, fire and a weapon change, always on open floor.
std::vector<DemoRecordSpec> sampleDemoRecords(const SampleLevelSpec& sheet, const TerrainPlan& plan);

} // namespace kavel
