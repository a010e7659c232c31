// SPDX-License-Identifier: MIT
// orvik-sum's jobs, with standard C++ threads; see sum_jobs.hpp.
#include "sum/sum_jobs.hpp"

#include <sched.h>

#include <cassert>
#include <cstdlib>
#include <new>
#include <system_error>

#include "common/misc.hpp"

namespace {

enum sum_job_state : uint8_t {
  JOB_FREE = 0,     // no task
  JOB_QUEUED = 1,   // for a worker
  JOB_CALLER = 2,   // for the caller's thread
  JOB_RUNNING = 3,  // on a worker
  JOB_DONE = 4,     // its result is in its slot
};

unsigned char *slot_of(const sum_jobs *j, uint64_t index) {
  return j->slots + size_t(index % j->window) * j->slot_size;
}

uint8_t &state_of(const sum_jobs *j, uint64_t index) { return j->state[index % j->window]; }

// Moves next_run past the tasks that are not for a worker. Under the lock.
void skip_to_queued(sum_jobs *j) {
  while (j->next_run < j->submitted && state_of(j, j->next_run) != JOB_QUEUED) j->next_run++;
}

// A worker: takes the oldest queued task, runs it outside the lock, marks
// it done, until the ring is stopped.
void worker_loop(sum_jobs *j) {
  std::unique_lock<std::mutex> held(j->lock);
  for (;;) {
    skip_to_queued(j);
    if (j->stopping) return;
    if (j->next_run == j->submitted) {
      j->queued.wait(held);
      continue;
    }
    const uint64_t index = j->next_run++;
    state_of(j, index) = JOB_RUNNING;
    held.unlock();
    j->work(slot_of(j, index), &j->stop);
    held.lock();
    state_of(j, index) = JOB_DONE;
    if (j->caller_waiting && index == j->oldest) j->finished.notify_one();
  }
}

}  // namespace

void sum_jobs_init(sum_jobs *j, unsigned workers, unsigned window, size_t slot_size,
                   sum_job_func *work) {
  assert(window >= 1 && slot_size >= 1);
  j->work = work;
  j->window = window;
  j->slot_size = slot_size;
  j->slots = static_cast<unsigned char *>(xalloc(size_t(window) * slot_size));
  j->state = static_cast<uint8_t *>(xalloc(window));
  for (unsigned i = 0; i < window; i++) j->state[i] = JOB_FREE;
  j->oldest = j->submitted = j->next_run = 0;
  j->caller_waiting = false;
  j->stopping = false;
  j->stop.store(false, std::memory_order_relaxed);
  j->nworkers = 0;
  j->workers = nullptr;
  if (workers == 0) return;
  j->workers = static_cast<std::thread *>(xalloc(sizeof(std::thread) * workers));
  for (unsigned i = 0; i < workers; i++) {
    // A thread the system refuses to start leaves the work to the others,
    // and with none started to the caller's thread.
    try {
      new (&j->workers[i]) std::thread(worker_loop, j);
    } catch (const std::system_error &) {
      break;
    }
    j->nworkers++;
  }
}

void sum_jobs_clear(sum_jobs *j) {
  {
    std::lock_guard<std::mutex> held(j->lock);
    j->stopping = true;
    j->stop.store(true, std::memory_order_relaxed);
  }
  j->queued.notify_all();
  for (unsigned i = 0; i < j->nworkers; i++) {
    j->workers[i].join();
    j->workers[i].~thread();
  }
  std::free(j->workers);
  std::free(j->slots);
  std::free(j->state);
}

bool sum_jobs_full(const sum_jobs *j) { return j->submitted - j->oldest == j->window; }

bool sum_jobs_empty(const sum_jobs *j) { return j->submitted == j->oldest; }

void *sum_jobs_next(sum_jobs *j) {
  assert(!sum_jobs_full(j));
  return slot_of(j, j->submitted);
}

void sum_jobs_submit(sum_jobs *j, sum_job_place place) {
  assert(!sum_jobs_full(j));
  const bool queued = place == SUM_JOB_WORKER && j->nworkers;
  {
    std::lock_guard<std::mutex> held(j->lock);
    state_of(j, j->submitted) = place == SUM_JOB_DONE ? JOB_DONE : queued ? JOB_QUEUED : JOB_CALLER;
    j->submitted++;
  }
  if (queued) j->queued.notify_one();
}

void *sum_jobs_oldest(sum_jobs *j) {
  assert(!sum_jobs_empty(j));
  void *task = slot_of(j, j->oldest);
  std::unique_lock<std::mutex> held(j->lock);
  uint8_t &state = state_of(j, j->oldest);
  if (state == JOB_CALLER) {
    // Not a worker's: nothing else touches it.
    held.unlock();
    j->work(task, &j->stop);
    held.lock();
    state = JOB_DONE;
  }
  j->caller_waiting = true;
  while (state != JOB_DONE) j->finished.wait(held);
  j->caller_waiting = false;
  return task;
}

void sum_jobs_pop(sum_jobs *j) {
  assert(!sum_jobs_empty(j));
  std::lock_guard<std::mutex> held(j->lock);
  state_of(j, j->oldest) = JOB_FREE;
  j->oldest++;
}

unsigned sum_jobs_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? unsigned(n) : 1;
}
