// The download engine as the rest of the system sees it: start it, set the folders and the
// app-info server, create a download task for a catalogue app, stop, resume and delete it,
// ask for the finished package and the current speed. Progress and results come back
// through the task creator's callback, called on engine threads (see DownloadStatus.h).
#pragma once

#include <cstdint>
#include <string>

#include "download/DeleteMode.h"
#include "download/DownloadStatus.h"

struct AppDownloadInfo;

// Starts the engine's five threads (once; later calls do nothing). `bandwidthLimit` in bytes
// per second caps the reported speed; 0 means unlimited. Returns 0.
int InitDownloadEngine(uint32_t bandwidthLimit);

// Stops the engine before the program leaves: ends every network wait, writes the data already
// received, checks the files already complete, stops the threads and brings every resume log
// up to date, so the next start continues from the bytes on disk. Task creators hear nothing
// once it has begun; callbacks of file nodes may still come while it runs, none after. Tasks
// stay as they are; the engine cannot be started again.
void ShutdownDownloadEngine();

// Sets the app-info server ("http://host:port/ginfo?detail=true&id="); an address that does
// not parse leaves no server set.
void SetAppInfoServer(const char* address);

// Folder where parts, logs and final packages go; a final '/' is added. Returns 0.
int SetSavePath(const char* path);
std::string GetSavePath();

// Creates a task for the catalogue app `appid` ("0.0" when `version` is null). A live task
// with the same callback and user data is returned instead of a new one. None when appid or
// callback is missing.
AppDownloadInfo* DownloadAppFromAPPID(const char* appid, const char* version,
                                      DownloadNotify callback, void* userData);

// 0, or -1 when the task is invalid, complete, already stopped or failed, or has a stop or
// delete pending. The stop is reported as DLS_STOP.
int StopAppDownloadFile(AppDownloadInfo* task);
// 0, or -1 when the task is invalid, not stopped, or failed (a retry needs a new task).
int ResumeAppDownloadFile(AppDownloadInfo* task);
// KeepFiles leaves the part files for a later task, RemoveFiles removes them. The task is
// freed later; the handle must not be used afterwards. 0, or -1 for an invalid task.
int DeleteAppDownloadFile(AppDownloadInfo* task, DeleteMode mode);
// 0 with the final package path once the package is planned or done (empty before); -1 for
// an invalid task or one being deleted.
int GetAppDownloadResult(AppDownloadInfo* task, std::string* path);

// Bytes received in the last measured second (at most the bandwidth limit when one is set).
uint32_t GetDownloadSpeed();
