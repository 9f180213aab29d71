#pragma once

#include <string>
#include <vector>

#include "platform/Drawing.h"

namespace lm::test {

// Keeps every drawing call in order, with its arguments.
class RecordingCanvas : public Canvas {
  public:
    enum class Kind { FillRect, FillPath, StrokePath, FillRoundedRect, DrawText };
    struct Op {
        Kind kind;
        Rect rect;    // FillRect, FillRoundedRect
        Path path;    // FillPath, StrokePath
        Color color;  // all but DrawText
        double lineWidth = 0;
        double xRadius = 0;
        double yRadius = 0;
        std::string text;  // DrawText
        Point at;          // DrawText
        TextAttributes attributes;
    };

    void fillRect(const Rect& rect, const Color& color) override {
        Op& op = add(Kind::FillRect);
        op.rect = rect;
        op.color = color;
    }
    void fillPath(const Path& path, const Color& color) override {
        Op& op = add(Kind::FillPath);
        op.path = path;
        op.color = color;
    }
    void strokePath(const Path& path, const Color& color, double lineWidth) override {
        Op& op = add(Kind::StrokePath);
        op.path = path;
        op.color = color;
        op.lineWidth = lineWidth;
    }
    void fillRoundedRect(const Rect& rect, double xRadius, double yRadius,
                         const Color& color) override {
        Op& op = add(Kind::FillRoundedRect);
        op.rect = rect;
        op.xRadius = xRadius;
        op.yRadius = yRadius;
        op.color = color;
    }
    void drawText(const std::string& text, Point topLeft,
                  const TextAttributes& attributes) override {
        Op& op = add(Kind::DrawText);
        op.text = text;
        op.at = topLeft;
        op.attributes = attributes;
    }

    std::vector<Op> of(Kind kind) const {
        std::vector<Op> result;
        for (const Op& op : ops) {
            if (op.kind == kind) {
                result.push_back(op);
            }
        }
        return result;
    }

    std::vector<Op> ops;

  private:
    Op& add(Kind kind) {
        Op& op = ops.emplace_back();
        op.kind = kind;
        return op;
    }
};

}  // namespace lm::test
