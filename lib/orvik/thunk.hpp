// Adapts a typed library function to the untyped-context entries of the
// descriptor tables: orvik_thunk<f>::call takes void * where f takes its
// own context type, and passes every other argument through.
#ifndef ORVIK_THUNK_HPP
#define ORVIK_THUNK_HPP

template <auto F>
struct orvik_thunk;

template <typename Ctx, typename R, typename... Args, R (*F)(Ctx *, Args...)>
struct orvik_thunk<F> {
  static R call(void *ctx, Args... args) { return F(static_cast<Ctx *>(ctx), args...); }
};

// The same for a function that only reads its context.
template <auto F>
struct orvik_const_thunk;

template <typename Ctx, typename R, typename... Args, R (*F)(const Ctx *, Args...)>
struct orvik_const_thunk<F> {
  static R call(const void *ctx, Args... args) { return F(static_cast<const Ctx *>(ctx), args...); }
};

#endif
