// The source of why-ast.json, the saved AST that test_why.py reads without
// clang++: one statement for each of the compiler's decisions that why.py
// names. Build it and dump it again with test_why.py --save-ast after a change.
#include <utility>

namespace {

class Value {
public:
    Value() = default;
    Value(int v) : number(v) {}  // NOLINT(google-explicit-constructor, hicpp-explicit-conversions): converts
    explicit Value(double v) : number(static_cast<int>(v)) {}
    Value(const Value& other) = default;
    Value& operator=(const Value& other) = default;
    ~Value() {}  // NOLINT(modernize-use-equals-default): a user-declared destructor, the lesson

    int get() const { return number; }
    Value operator-(const Value& right) const { return {number - right.number}; }
    friend Value operator+(const Value& left, const Value& right) { return {left.number + right.number}; }

private:
    int number = 0;
};

Value operator*(const Value& left, const Value& right) { return {left.get() * right.get()}; }

Value make() { return Value(1); }

Value named() {
    Value local(2);
    return local;
}

Value either(bool first) {
    Value one(3);
    Value two(4);
    if (first) {
        return one;
    }
    return two;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy is the lesson
int byValue(Value v) { return v.get(); }

int byReference(const Value& v) { return v.get(); }

}  // namespace

int main() {
    Value a(5);
    Value b = a;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the lesson
    const Value c(6);
    Value d = std::move(c);  // NOLINT(performance-move-const-arg): the copy is the lesson
    Value spare = a;
    Value e = std::move(spare);  // NOLINT(performance-move-const-arg): a copy, for want of a move constructor
    make();
    const Value& kept = make();
    int sum = byValue(a) + byReference(7) + make().get() + kept.get() + d.get() + e.get();
    Value f = a + b;
    Value g = a - b;
    Value h = a * b;
    Value i = named();
    Value j = either(sum > 0);
    Value k(2.5);
    return f.get() + g.get() + h.get() + i.get() + j.get() + k.get() > 0 ? 0 : 1;
}
