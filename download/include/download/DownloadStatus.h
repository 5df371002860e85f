// Status codes shared by every notification of the download engine, and the callback form.
#pragma once

#include <cstdint>

// callback(status, user data, a, b): a and b are given per status (bytes done and total for
// progress). All four values are 32-bit; -1 travels as 0xFFFFFFFF.
using DownloadNotify = void (*)(uint32_t status, void* userData, uint32_t a, uint32_t b);

enum DownloadStatusCode : int32_t {
    DLS_PREPROCCES = 1,    // reserved for the preparation of a task's info; never sent
    DLS_ALREADY = 2,       // node queued, waiting for a transfer slot
    DLS_DOWNLOADING = 3,   // progress: a = bytes done, b = total
    DLS_POSTPROCCES = 4,   // file complete, MD5 check queued
    DLS_ICONCOMPLETE = 5,  // reserved; never sent
    DLS_COMPLETE = 6,      // a node's file or a task's final package is ready
    DLS_STOP = 7,          // stopped
    DLS_REMOVE = 8,        // a deleted node has been freed; b = the node
    DLS_REFUSED = 10,      // task level: the package server refused a range request
    DLS_MD5ERR = 11,       // the finished file's MD5 differs; the file is deleted
    DLS_APPINFOERR = 14,   // download info unavailable; upper 16 bits carry the reason
    DLS_FILEERR = 15,      // data file or log could not be created
    DLS_URLERR = 16,       // range request refused (not 403), or node creation failed
    DLS_WRITEERR = 17,     // data file could not be opened or written, or merge failed
    DLS_SINFINVALID = 19,  // node level: a range request was answered with 403
    DLS_STOPPING = 20,     // node level: stop requested while queued or transferring
};

// Reasons carried with DLS_APPINFOERR (status = reason * 65536 + 14).
enum AppInfoErrorReason : uint32_t {
    APPINFOERR_TOO_MANY_TRIES = 0x1000E,  // ten info attempts in a row failed
    APPINFOERR_WITHDRAWN = 0x2000E,       // "state" 3
    APPINFOERR_MALFORMED = 0x3000E,       // malformed, "state" 2, or no "url"
    APPINFOERR_PART2_URL = 0x4000E,       // part 2's address failed
    APPINFOERR_PART2_OTHER = 0x5000E,     // part 2's node failed for another reason
};

// Status of an app task.
enum AppDownloadStatus : int32_t {
    APP_DLS_UNKNOW = 0,
    APP_DLS_WAITINFO = 1,
    APP_DLS_PART1 = 4,
    APP_DLS_PART2 = 6,
    APP_DLS_STOP = 7,
    APP_DLS_COMPLETE = 8,
};
