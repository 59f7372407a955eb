// The Tickets page: the device's support tickets, one ticket with its
// comments, and the form for a new one. Everything is loaded from the portal
// when shown; every portal text is shown as text.
import {
  ArrowLeft,
  ChevronRight,
  LoaderCircle,
  MessageSquare,
  MessageSquarePlus,
  Plus,
  Send,
  Ticket as TicketIcon,
} from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { readDeviceToken } from "../../portal/deviceToken";
import { useSettings } from "../../settings/SettingsProvider";
import { PageHeader, SurfaceCard } from "../../ui";
import { StatusBadge, PriorityBadge } from "./TicketBadges";
import { createTicket, fetchTicket, fetchTickets, type Ticket, type TicketSummary } from "./ticketsApi";
import { formatDateTime } from "../../i18n/dateTime";

export const k_back_to_list_ms = 1_200;

type View = "list" | "detail" | "new";

export function TicketsPage() {
  const { t, language, mutedTextClass, borderSubtleClass, inputClass, cardInnerClass } = useSettings();
  const titleId = useId();
  const subjectId = useId();
  const descriptionId = useId();
  const deviceId = readDeviceToken()?.trim() || null;

  const [view, setView] = useState<View>("list");
  const [list, setList] = useState<TicketSummary[]>([]);
  const [listLoading, setListLoading] = useState(true);
  const [listFailed, setListFailed] = useState(false);
  const [ticket, setTicket] = useState<Ticket | null>(null);
  const [ticketLoading, setTicketLoading] = useState(false);
  const [subject, setSubject] = useState("");
  const [description, setDescription] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [result, setResult] = useState<"created" | "failed" | null>(null);

  const alive = useRef(true);
  const listRequest = useRef(0);
  const ticketRequest = useRef(0);
  const backTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Counts the user's moves between the views, so that a submission knows
  // whether its form is still the one shown when the portal answers.
  const viewVisit = useRef(0);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (backTimer.current !== null) clearTimeout(backTimer.current);
    };
  }, []);

  const loadList = (id: string) => {
    const request = ++listRequest.current;
    setListLoading(true);
    setListFailed(false);
    fetchTickets(id).then(
      (tickets) => {
        if (!alive.current || request !== listRequest.current) return;
        setList(tickets);
        setListLoading(false);
      },
      () => {
        if (!alive.current || request !== listRequest.current) return;
        setList([]);
        setListFailed(true);
        setListLoading(false);
      },
    );
  };

  useEffect(() => {
    if (deviceId === null) {
      // Without a device the list empties at once and a load on its way is dropped.
      listRequest.current++;
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setList([]);
      setListFailed(false);
      setListLoading(false);
      return;
    }
    loadList(deviceId);
    // The list is loaded again for another device or language only.
  }, [deviceId, language]);

  // Every move the user makes between the views goes through here: the return
  // to the list after a created ticket belongs to the form it was made from,
  // and leaving that form, even for a fresh one, calls it off.
  const showView = (next: View) => {
    if (backTimer.current !== null) clearTimeout(backTimer.current);
    backTimer.current = null;
    viewVisit.current++;
    setView(next);
  };

  const openTicket = (summary: TicketSummary) => {
    const request = ++ticketRequest.current;
    showView("detail");
    setTicket(null);
    setTicketLoading(true);
    void fetchTicket(summary.id, deviceId ?? "").then((loaded) => {
      if (!alive.current || request !== ticketRequest.current) return;
      setTicket(loaded);
      setTicketLoading(false);
    });
  };

  const backToList = () => {
    ticketRequest.current++;
    setTicket(null);
    setTicketLoading(false);
    setResult(null);
    showView("list");
  };

  const canSubmit = subject.trim() !== "" && description.trim() !== "" && !submitting && deviceId !== null;
  const submit = async () => {
    if (!canSubmit || deviceId === null) return;
    setSubmitting(true);
    setResult(null);
    const visit = viewVisit.current;
    // The page keeps one pair of fields for all its forms, so a form opened
    // while the call is out starts with the text sent: the answer empties a
    // field only while it still holds that text, and whatever the user has
    // typed since, in this form or in one opened meanwhile, stays.
    const sent = { subject, description };
    const created = await createTicket(deviceId, subject.trim(), description.trim());
    if (!alive.current) return;
    setSubmitting(false);
    if (created) {
      loadList(deviceId);
      setSubject((now) => (now === sent.subject ? "" : now));
      setDescription((now) => (now === sent.description ? "" : now));
    }
    // Either answer is said only on the form it came from.
    if (visit !== viewVisit.current) return;
    setResult(created ? "created" : "failed");
    if (!created) return;
    if (backTimer.current !== null) clearTimeout(backTimer.current);
    backTimer.current = setTimeout(() => {
      backTimer.current = null;
      if (!alive.current) return;
      setView("list");
      setResult(null);
    }, k_back_to_list_ms);
  };

  const red = "light:text-red-700 dark:text-red-400";
  const backButton = (
    <button
      type="button"
      onClick={backToList}
      className={`inline-flex items-center gap-2 self-start rounded-lg border px-3 py-1.5 text-sm font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-orvexia-accent ${borderSubtleClass} ${
        "light:hover:bg-zinc-100 dark:hover:bg-zinc-800/60"
      }`}
    >
      <ArrowLeft aria-hidden className="h-4 w-4" />
      {t("tickets.back")}
    </button>
  );
  const spinner = (text: string) => (
    <div role="status" className="flex items-center justify-center gap-3 py-12">
      <LoaderCircle aria-hidden className="h-5 w-5 animate-spin text-orvexia-accent" />
      <span className={`text-sm ${mutedTextClass}`}>{text}</span>
    </div>
  );

  let content;
  if (view === "detail") {
    content = (
      <div className="flex flex-col gap-4">
        {backButton}
        {ticketLoading ? (
          spinner(t("tickets.loading"))
        ) : ticket === null ? (
          <p role="alert" className={`text-sm ${red}`}>
            {t("tickets.errorLoad")}
          </p>
        ) : (
          <SurfaceCard>
            <h2 className="break-words text-lg font-semibold">{ticket.title}</h2>
            <div className="mt-2 flex flex-wrap items-center gap-2">
              <StatusBadge value={ticket.status} />
              <PriorityBadge value={ticket.priority} />
              <span className={`text-xs ${mutedTextClass}`}>{formatDateTime(ticket.createdAt, language)}</span>
            </div>
            <p
              className={`mt-4 whitespace-pre-wrap break-words rounded-xl border p-4 text-sm ${borderSubtleClass} ${cardInnerClass}`}
            >
              {ticket.description}
            </p>
            <h3 className="mt-6 flex items-center gap-2 text-sm font-semibold">
              <MessageSquare aria-hidden className="h-4 w-4 text-orvexia-accent" />
              {t("tickets.comments")} ({ticket.comments.length})
            </h3>
            {ticket.comments.length === 0 ? (
              <p className={`mt-2 text-sm ${mutedTextClass}`}>{t("tickets.noComments")}</p>
            ) : (
              <ol className="mt-3 flex flex-col gap-3">
                {ticket.comments.map((c, i) => (
                  <li
                    key={`${i}:${c.id}`}
                    className={`rounded-xl border p-3 ${
                      c.fromAdmin
                        ? "light:border-blue-200 light:bg-blue-50 dark:border-blue-500/30 dark:bg-blue-500/10"
                        : `${borderSubtleClass} ${cardInnerClass}`
                    }`}
                  >
                    <div className="flex flex-wrap items-baseline gap-x-2 text-xs">
                      <span
                        className={`font-semibold ${
                          c.fromAdmin ? ("light:text-blue-800 dark:text-blue-300") : ""
                        }`}
                      >
                        {c.fromAdmin ? t("tickets.admin") : t("tickets.you")}
                      </span>
                      <span className={mutedTextClass}>{formatDateTime(c.createdAt, language)}</span>
                    </div>
                    <p className="mt-1 whitespace-pre-wrap break-words text-sm">{c.message}</p>
                  </li>
                ))}
              </ol>
            )}
          </SurfaceCard>
        )}
      </div>
    );
  } else if (view === "new") {
    content = (
      <div className="flex flex-col gap-4">
        {backButton}
        <SurfaceCard>
          <form
            className="flex flex-col gap-4"
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
          >
            <div>
              <label htmlFor={subjectId} className="mb-1.5 block text-sm font-medium">
                {t("tickets.subject")}
              </label>
              <input
                id={subjectId}
                type="text"
                value={subject}
                onChange={(e) => setSubject(e.target.value)}
                placeholder={t("tickets.subjectPlaceholder")}
                className={`${inputClass} h-10 w-full px-3 text-sm`}
              />
            </div>
            <div>
              <label htmlFor={descriptionId} className="mb-1.5 block text-sm font-medium">
                {t("tickets.description")}
              </label>
              <textarea
                id={descriptionId}
                rows={5}
                value={description}
                onChange={(e) => setDescription(e.target.value)}
                placeholder={t("tickets.descriptionPlaceholder")}
                className={`${inputClass} w-full resize-y px-3 py-2 text-sm`}
              />
            </div>
            <div className="flex flex-wrap items-center gap-3">
              <button
                type="submit"
                disabled={!canSubmit}
                className="inline-flex h-10 items-center gap-2 rounded-lg bg-orvexia-primary px-4 text-sm font-semibold text-white shadow-sm transition-colors hover:bg-orvexia-accent-deep focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-orvexia-accent disabled:cursor-not-allowed disabled:opacity-50"
              >
                {submitting ? (
                  <LoaderCircle aria-hidden className="h-4 w-4 animate-spin" />
                ) : (
                  <Send aria-hidden className="h-4 w-4" />
                )}
                {submitting ? t("tickets.submitting") : t("tickets.submit")}
              </button>
              {result !== null && (
                <p
                  role="status"
                  className={`text-sm ${
                    result === "created" ? ("light:text-emerald-700 dark:text-emerald-400") : red
                  }`}
                >
                  {result === "created" ? t("tickets.created") : t("tickets.errorCreate")}
                </p>
              )}
            </div>
          </form>
        </SurfaceCard>
      </div>
    );
  } else if (deviceId === null) {
    content = (
      <p
        role="status"
        className={`rounded-xl border px-4 py-3 text-sm ${
          "light:border-amber-300 light:bg-amber-50 light:text-amber-900 dark:border-amber-500/30 dark:bg-amber-500/10 dark:text-amber-200"
        }`}
      >
        {t("tickets.needActivation")}
      </p>
    );
  } else if (listLoading) {
    content = spinner(t("tickets.loading"));
  } else if (listFailed) {
    content = (
      <p role="alert" className={`py-8 text-center text-sm ${red}`}>
        {t("tickets.errorLoad")}
      </p>
    );
  } else if (list.length === 0) {
    content = (
      <div className="flex flex-col items-center gap-3 py-14">
        <MessageSquarePlus aria-hidden className={`h-14 w-14 opacity-30 ${mutedTextClass}`} />
        <p className={`text-sm ${mutedTextClass}`}>{t("tickets.empty")}</p>
      </div>
    );
  } else {
    content = (
      <ul className="flex flex-col gap-2">
        {list.map((item, i) => (
          <li key={`${i}:${item.id}`}>
            <button
              type="button"
              onClick={() => openTicket(item)}
              className={`flex w-full items-center gap-3 rounded-xl border px-4 py-3 text-left transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-orvexia-accent ${
                "light:border-zinc-200 light:bg-white light:hover:border-zinc-300 light:hover:bg-zinc-50 dark:border-zinc-800/70 dark:bg-zinc-900/60 dark:hover:border-zinc-700 dark:hover:bg-zinc-900"
              }`}
            >
              <TicketIcon aria-hidden className="h-5 w-5 shrink-0 text-orvexia-accent" />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-medium">{item.title}</span>
                <span className="mt-1.5 flex flex-wrap items-center gap-2">
                  <StatusBadge value={item.status} />
                  <PriorityBadge value={item.priority} />
                  <span className={`text-xs ${mutedTextClass}`}>{formatDateTime(item.createdAt, language)}</span>
                  {item.commentCount > 0 && (
                    <span className={`inline-flex items-center gap-1 text-xs ${mutedTextClass}`}>
                      <MessageSquare aria-hidden className="h-3.5 w-3.5" />
                      {item.commentCount}
                    </span>
                  )}
                </span>
              </span>
              <ChevronRight aria-hidden className={`h-4 w-4 shrink-0 ${mutedTextClass}`} />
            </button>
          </li>
        ))}
      </ul>
    );
  }

  return (
    <section aria-labelledby={titleId} data-screen="tickets" className="flex flex-col gap-5">
      <PageHeader
        id={titleId}
        title={t("tickets.title")}
        flush
        actions={
          <button
            type="button"
            disabled={deviceId === null}
            onClick={() => {
              setResult(null);
              showView("new");
            }}
            className="inline-flex items-center gap-2 rounded-lg bg-orvexia-primary px-3.5 py-2 text-sm font-semibold text-white shadow-sm transition-colors hover:bg-orvexia-accent-deep focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-orvexia-accent disabled:cursor-not-allowed disabled:opacity-50"
          >
            <Plus aria-hidden className="h-4 w-4" />
            {t("tickets.new")}
          </button>
        }
      />
      {content}
    </section>
  );
}
