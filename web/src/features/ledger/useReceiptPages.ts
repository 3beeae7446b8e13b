// The records panel's state: the page and filter asked for, the last accepted ReceiptPage, the
// selected receipt and the outstanding load. Loads may overlap (one per keystroke of the filter);
// only the newest one's answer is taken and only the newest one ends the loading state.

import { useCallback, useEffect, useRef, useState } from 'react';
import { listReceipts } from '../../lib/commands';
import type { Receipt, ReceiptPage } from '../../lib/types';
import { lastPageOf, ledgerPageSize } from './ledgerModel';

export interface ReceiptPages {
  loaded: ReceiptPage;
  page: number;
  jumpText: string;
  filter: string;
  selected: Receipt | null;
  loading: boolean;
  // The error of a failed load while no page has been accepted yet: an unreadable ledger must
  // not look like an empty one. Later failures keep the loaded page and say nothing.
  firstLoadError: string | null;
  lastPage: number;
  setFilter(text: string): void;
  setJumpText(text: string): void;
  goToPage(n: number): void;
  select(receipt: Receipt): void;
}

const emptyPage: ReceiptPage = { items: [], total: 0, page: 1, pageSize: ledgerPageSize };

export function useReceiptPages(): ReceiptPages {
  const [loaded, setLoaded] = useState<ReceiptPage>(emptyPage);
  const [page, setPage] = useState(1);
  const [jumpText, setJumpText] = useState('1');
  const [filter, setFilterText] = useState('');
  const [selected, setSelected] = useState<Receipt | null>(null);
  // The load in flight is the one for the current page and filter; it is over once the newest
  // request has settled for exactly those.
  const loadKey = `${page}\n${filter}`;
  const [settledKey, setSettledKey] = useState<string | null>(null);
  const loading = settledKey !== loadKey;
  const [firstLoadError, setFirstLoadError] = useState<string | null>(null);
  const newestLoad = useRef(0);
  const accepted = useRef(false);

  useEffect(() => {
    const id = ++newestLoad.current;
    const key = `${page}\n${filter}`;
    listReceipts({ page, pageSize: ledgerPageSize, project: filter }).then(
      (answer) => {
        if (id !== newestLoad.current) return;
        const last = lastPageOf(answer.total, answer.pageSize);
        if (page > last) {
          // Not shown: the change of page starts the load that is, and that one ends loading.
          setPage(last);
          setJumpText(String(last));
          return;
        }
        accepted.current = true;
        setFirstLoadError(null);
        setLoaded(answer);
        setSelected(
          (before) =>
            answer.items.find((item) => item.turnId === before?.turnId) ?? answer.items[0] ?? null,
        );
        setSettledKey(key);
      },
      (error: unknown) => {
        if (id !== newestLoad.current) return;
        if (!accepted.current) setFirstLoadError(String(error));
        setSettledKey(key);
      },
    );
  }, [page, filter]);

  const lastPage = lastPageOf(loaded.total, loaded.pageSize);

  const goToPage = useCallback(
    (n: number) => {
      const target = Math.min(Math.max(1, n), lastPage);
      setPage(target);
      setJumpText(String(target));
    },
    [lastPage],
  );

  const setFilter = useCallback((text: string) => {
    setFilterText(text);
    setPage(1);
    setJumpText('1');
  }, []);

  return {
    loaded,
    page,
    jumpText,
    filter,
    selected,
    loading,
    firstLoadError,
    lastPage,
    setFilter,
    setJumpText,
    goToPage,
    select: setSelected,
  };
}
