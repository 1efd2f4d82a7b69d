/* Included ahead of every source of the program and its tests when
   BVQ_POSIX_ONLY is on (make test-portable: clang and libc++ on glibc, with
   _POSIX_C_SOURCE=200809L and without _GNU_SOURCE), so that glibc declares only
   what POSIX.1-2008 has and a Linux-only call fails to compile.

   libc++'s own headers on glibc use a few calls beyond POSIX, which every
   system the portable build is for has in some form; they are declared here
   as glibc declares them, and nothing else is. */
#pragma once

#include <locale.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

extern int isascii(int c) __THROW;
extern int vasprintf(char** __restrict ptr, const char* __restrict format, va_list args) __THROWNL;
extern long long int strtoll_l(const char* __restrict s, char** __restrict end, int base, locale_t loc) __THROW;
extern unsigned long long int strtoull_l(const char* __restrict s, char** __restrict end, int base,
                                         locale_t loc) __THROW;
extern float strtof_l(const char* __restrict s, char** __restrict end, locale_t loc) __THROW;
extern double strtod_l(const char* __restrict s, char** __restrict end, locale_t loc) __THROW;
extern long double strtold_l(const char* __restrict s, char** __restrict end, locale_t loc) __THROW;
extern int pthread_cond_clockwait(pthread_cond_t* __restrict cond, pthread_mutex_t* __restrict mutex,
                                  clockid_t clock, const struct timespec* __restrict abstime);

/* Used by the terminal host though POSIX.1-2008 dropped it (nanosleep is its
   successor); every system the portable build is for still has it. */
extern int usleep(__useconds_t useconds);

#ifdef __cplusplus
}
#endif
