// Merging a fresh backup of an app's container into the marked backup of an earlier repair.
//
// A marked backup is the only copy of the data an earlier repair removed from the device. When
// the app is back on the device by the time of the next repair, its container holds either
// part of that backup (the install worked and the restore stopped short) or data the person
// wrote since (the app was installed again and used). Neither may be lost, so the fresh backup
// is merged into the marked one and the merged backup is restored:
// - a fresh file that the marked backup holds with the same bytes, or of which it holds a
//   longer version (what a restore cut short leaves), changes nothing;
// - any other fresh file is newer and takes its place in the marked backup; the marked
//   version it replaces is kept in the `earlier` folder under the same relative path.
// Every step is a link or a rename on the PC, so the marked backup is whole at every moment.
#pragma once

#include <string>

// Moves the files of `fresh` into `marked` as described above (all three folders end with
// '/'; `earlier` is created only when a file is replaced). False when a file could not be
// kept or moved; what was merged until then stays merged.
bool MergeIntoMarkedBackup(const std::string& fresh, const std::string& marked,
                           const std::string& earlier);
