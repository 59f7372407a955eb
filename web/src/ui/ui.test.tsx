import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { renderWithSettings } from "../testing/render";
import { ChoiceGroup, PageContainer, PageHeader, SurfaceCard, SwitchRow } from ".";

describe("the shared building blocks", () => {
  it("switch row: reports the opposite state, and a disabled row ignores clicks", () => {
    const onChange = vi.fn();
    const { rerender } = renderWithSettings(<SwitchRow label="USB" checked={true} onChange={onChange} />);
    const toggle = screen.getByRole("switch", { name: "USB" });
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenLastCalledWith(false);
    rerender(<SwitchRow label="USB" checked={false} onChange={onChange} disabled />);
    fireEvent.click(screen.getByRole("switch", { name: "USB" }));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("choice group: one pressed button per group, a click picks its value", () => {
    const onChange = vi.fn();
    renderWithSettings(
      <ChoiceGroup
        legend="Тема"
        value="light"
        onChange={onChange}
        choices={[
          { value: "dark", label: "Тъмна" },
          { value: "light", label: "Светла" },
        ]}
      />,
    );
    expect(screen.getByRole("group", { name: "Тема" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Светла" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Тъмна" }).getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Тъмна" }));
    expect(onChange).toHaveBeenCalledWith("dark");
  });

  it("page header and container: a named region, its title, subtitle and actions; surfaces follow the theme", () => {
    renderWithSettings(
      <PageContainer as="main" labelledBy="t">
        <PageHeader id="t" title="Сигнали" subtitle="Последни 30 дни" actions={<button>PDF</button>} />
        <SurfaceCard padding="sm">съдържание</SurfaceCard>
      </PageContainer>,
      { resolvedDark: false },
    );
    const region = screen.getByRole("main", { name: "Сигнали" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Сигнали");
    expect(region.textContent).toContain("Последни 30 дни");
    expect(screen.getByRole("button", { name: "PDF" })).toBeTruthy();
    expect(screen.getByText("съдържание").className).toContain("bg-white/95");
  });
});
