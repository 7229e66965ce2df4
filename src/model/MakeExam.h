#pragma once

#include "ExamTree.h"

class ClusterStore;
class MediaItem;

// Making an exam from a question base: the checked questions of the project
// are the slots (depth first), the checked base questions ready for use the
// candidates. Each slot takes the first candidate that fits, tried in a
// uniform random order for a moveable slot and in list order otherwise;
// only candidates of the slot's key identifier are tried. A
// candidate fits when its GUID is not in the project yet, its key
// identifier is the slot's, its answer key is one the slot accepts, and its
// first page begins with a media item with content. A used candidate, or one
// whose GUID the project holds, leaves the pool; a misfit stays for the
// slots after it. Candidates are compared by their structure fields first
// and their data is read into a copy only then, so the base's own question
// objects (one of them may be open in the question-base mode) are never
// changed. The slot keeps its scoring fields. Returns the number of slots
// filled; a read error ends the build with the slots filled so far.
int fillSlotsFromBase(ExamProject& project, const QuestionBase& base, ClusterStore& fileSystem,
                      const RandomIndex& randomIndex);

// Empties the checked questions of the project and gives each a new GUID, so
// that the same base questions can be drawn again.
void clearCheckedContent(ExamProject& project);

// The media item a question's first page begins with; null when the first
// page begins with another item or there is no page or item.
const MediaItem* leadingMediaItem(const Question& question);
// Whether the question begins with a media item that has content, as a
// question drawn from a base must.
bool startsWithMedia(const Question& question);
