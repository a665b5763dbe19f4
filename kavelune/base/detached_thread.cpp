/*
 * Starts a pthread that is detached from its creation, handing it the function and argument in a
 * heap-allocated Start. Once pthread_create succeeds the new thread owns that record and deletes
 * it.
 */
#include "kavelune/base/detached_thread.h"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace kavelune::detail {
namespace {

struct Start {
  void (*run)(void*);
  void* argument;
};

void* run_start(void* argument) {
  // Copied out and freed before the body runs, so a long-lived thread does not hold the record.
  const Start start = *static_cast<Start*>(argument);
  delete static_cast<Start*>(argument);
  try {
    start.run(start.argument);
  } catch (...) {
    std::terminate();  // as for a std::thread whose body throws
  }
  return nullptr;
}

}  // namespace

void start_detached(void (*run)(void*), void* argument) {
  auto* start = new Start{run, argument};
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0) {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    error = pthread_create(&thread, &attributes, run_start, start);
    pthread_attr_destroy(&attributes);
  }
  // No thread took the record, so it is freed here; `argument` stays the caller's.
  if (error != 0) {
    delete start;
    throw std::system_error(error, std::generic_category(), "cannot start a thread");
  }
}

}  // namespace kavelune::detail
