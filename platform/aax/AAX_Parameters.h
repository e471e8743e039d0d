#pragma once

// Host parameters on the plug-in side: the parameter object with its taper (value
// mapping) and display (value text), and the manager that owns all of an instance's
// parameters. Normalised values are doubles in 0..1.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "AAX_Interfaces.h"

template <typename T>
class AAX_ITaperDelegate {
public:
    virtual ~AAX_ITaperDelegate() = default;
    virtual std::unique_ptr<AAX_ITaperDelegate> Clone() const = 0;
    virtual T NormalizedToReal(double normalised) const = 0;
    virtual double RealToNormalized(T real) const = 0;
};

// Maps 0..1 linearly onto min..max.
template <typename T>
class AAX_CLinearTaperDelegate final : public AAX_ITaperDelegate<T> {
public:
    AAX_CLinearTaperDelegate(T min, T max) : min_(min), max_(max) {}
    std::unique_ptr<AAX_ITaperDelegate<T>> Clone() const override {
        return std::make_unique<AAX_CLinearTaperDelegate>(*this);
    }
    T NormalizedToReal(double n) const override {
        return static_cast<T>(static_cast<double>(min_) + n * (static_cast<double>(max_) - static_cast<double>(min_)));
    }
    double RealToNormalized(T real) const override {
        const double span = static_cast<double>(max_) - static_cast<double>(min_);
        return span == 0.0 ? 0.0 : (static_cast<double>(real) - static_cast<double>(min_)) / span;
    }

private:
    T min_, max_;
};

// false below 0.5, true from 0.5 on.
template <typename T>
class AAX_CBinaryTaperDelegate final : public AAX_ITaperDelegate<T> {
public:
    std::unique_ptr<AAX_ITaperDelegate<T>> Clone() const override {
        return std::make_unique<AAX_CBinaryTaperDelegate>(*this);
    }
    T NormalizedToReal(double n) const override { return static_cast<T>(n >= 0.5); }
    double RealToNormalized(T real) const override { return real ? 1.0 : 0.0; }
};

template <typename T>
class AAX_IDisplayDelegate {
public:
    virtual ~AAX_IDisplayDelegate() = default;
    virtual std::unique_ptr<AAX_IDisplayDelegate> Clone() const = 0;
    virtual std::string ValueToString(T value) const = 0;
};

// The real value with two decimals ("0.50").
template <typename T>
class AAX_CNumberDisplayDelegate final : public AAX_IDisplayDelegate<T> {
public:
    std::unique_ptr<AAX_IDisplayDelegate<T>> Clone() const override {
        return std::make_unique<AAX_CNumberDisplayDelegate>(*this);
    }
    std::string ValueToString(T value) const override;
};

// One text for true, another for false.
template <typename T>
class AAX_CBinaryDisplayDelegate final : public AAX_IDisplayDelegate<T> {
public:
    AAX_CBinaryDisplayDelegate(const char* whenTrue, const char* whenFalse) : true_(whenTrue), false_(whenFalse) {}
    std::unique_ptr<AAX_IDisplayDelegate<T>> Clone() const override {
        return std::make_unique<AAX_CBinaryDisplayDelegate>(*this);
    }
    std::string ValueToString(T value) const override { return value ? true_ : false_; }

private:
    std::string true_, false_;
};

class AAX_IParameter {
public:
    virtual ~AAX_IParameter() = default;

    virtual const std::string& Identifier() const = 0;
    virtual const std::string& Name() const = 0;
    virtual double GetNormalizedValue() const = 0;
    // Stores a value the host confirmed (clamped to 0..1).
    virtual void UpdateNormalizedValue(double normalised) = 0;
    virtual double GetNormalizedDefaultValue() const = 0;
    virtual int32_t GetNumberOfSteps() const = 0;
    virtual void SetNumberOfSteps(int32_t steps) = 0;
    virtual int32_t GetType() const = 0;
    virtual void SetType(int32_t type) = 0;
    // Display text of a normalised value, cut to maxLength characters when that is
    // positive.
    virtual std::string GetNormalizedValueString(double normalised, int32_t maxLength) const = 0;
    // The current value as a packet payload: a float for float parameters, 0 or 1 for
    // booleans.
    virtual bool GetValueAsFloat(float* value) const = 0;
    virtual bool GetValueAsBool(bool* value) const = 0;
};

template <typename T>
class AAX_CParameter final : public AAX_IParameter {
public:
    AAX_CParameter(std::string identifier, std::string name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                   const AAX_IDisplayDelegate<T>& display)
        : id_(std::move(identifier)), name_(std::move(name)), taper_(taper.Clone()), display_(display.Clone()),
          default_(Clamp(taper_->RealToNormalized(defaultValue))), value_(default_) {}

    const std::string& Identifier() const override { return id_; }
    const std::string& Name() const override { return name_; }
    double GetNormalizedValue() const override { return value_; }
    void UpdateNormalizedValue(double n) override { value_ = Clamp(n); }
    double GetNormalizedDefaultValue() const override { return default_; }
    int32_t GetNumberOfSteps() const override { return steps_; }
    void SetNumberOfSteps(int32_t steps) override { steps_ = steps > 0 ? steps : AAX_kDefaultContinuousSteps; }
    int32_t GetType() const override { return type_; }
    void SetType(int32_t type) override { type_ = type; }
    std::string GetNormalizedValueString(double n, int32_t maxLength) const override {
        std::string text = display_->ValueToString(taper_->NormalizedToReal(Clamp(n)));
        if (maxLength > 0 && text.size() > static_cast<size_t>(maxLength)) text.resize(static_cast<size_t>(maxLength));
        return text;
    }
    bool GetValueAsFloat(float* v) const override {
        if constexpr (std::is_same_v<T, bool>) {
            return false;
        } else {
            *v = static_cast<float>(taper_->NormalizedToReal(value_));
            return true;
        }
    }
    bool GetValueAsBool(bool* v) const override {
        if constexpr (std::is_same_v<T, bool>) {
            *v = taper_->NormalizedToReal(value_);
            return true;
        } else {
            return false;
        }
    }

private:
    // NaN becomes 0 so that a stored value is always inside the range.
    static double Clamp(double n) { return n >= 0.0 ? (n <= 1.0 ? n : 1.0) : 0.0; }

    std::string id_, name_;
    std::unique_ptr<AAX_ITaperDelegate<T>> taper_;
    std::unique_ptr<AAX_IDisplayDelegate<T>> display_;
    double default_;
    double value_;
    int32_t steps_ = std::is_same_v<T, bool> ? 2 : AAX_kDefaultContinuousSteps;
    int32_t type_ = std::is_same_v<T, bool> ? AAX_eParameterType_Discrete : AAX_eParameterType_Continuous;
};

// Owns the parameters of one instance, in the order they were added.
class AAX_CParameterManager {
public:
    // Registers the parameter with the automation delegate if one is set. A parameter
    // whose identifier is already present is refused.
    AAX_Result AddParameter(std::unique_ptr<AAX_IParameter> parameter);
    AAX_IParameter* GetParameterByID(const char* id) const;
    AAX_IParameter* GetParameter(int32_t index) const;
    int32_t NumParameters() const { return static_cast<int32_t>(parameters_.size()); }
    // Registers every parameter with the delegate (null unregisters nothing).
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate);
    void RemoveAll();

private:
    std::vector<std::unique_ptr<AAX_IParameter>> parameters_;
    AAX_IAutomationDelegate* delegate_ = nullptr;
};
