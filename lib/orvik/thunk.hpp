// SPDX-License-Identifier: MIT
// Adapts a typed library function to the untyped-context entries of the
// descriptor tables: orvik_thunk<f>::call takes void * where f takes its
// own context type, and passes every other argument through.
#ifndef ORVIK_THUNK_HPP
#define ORVIK_THUNK_HPP

template <auto F>
struct orvik_thunk;

template <typename Ctx, typename R, typename... Args, R (*F)(Ctx *, Args...)>
struct orvik_thunk<F> {
  using context = Ctx;
  static R call(void *ctx, Args... args) { return F(static_cast<Ctx *>(ctx), args...); }
};

#endif
