#pragma once

// Windows-style names used by code shared with the tunnel service.

#include <pthread.h>
#include <stdint.h>

typedef pthread_mutex_t CRITICAL_SECTION;

#ifdef __cplusplus
extern "C" {
#endif

// Sleeps the whole time, resuming after interruptions by signals.
void Sleep(uint32_t milliseconds);

// Plain (non-recursive) mutexes; each returns the thread library's result code.
int InitializeCriticalSection(CRITICAL_SECTION* section);
int EnterCriticalSection(CRITICAL_SECTION* section);
int LeaveCriticalSection(CRITICAL_SECTION* section);
int DeleteCriticalSection(CRITICAL_SECTION* section);

// Local date "%m/%d/%y" and time "%H:%M:%S"; the buffer holds at least 9 bytes.
char* _strdate(char* buffer);
char* _strtime(char* buffer);

// Upper-cases the terminated text in place.
char* strupr(char* text);

#ifdef __cplusplus
}
#endif
